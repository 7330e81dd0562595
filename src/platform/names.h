// Lower-case names of keys and gamepad buttons, as people write them in input
// scripts and in the controls file: "escape", "f12", "rshift"; "a", "rt", "home".
// One table serves both, so a name that works in one works in the other.
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace zandik::platform {

std::optional<Key> KeyNamed(std::string_view name);
std::optional<PadButton> PadButtonNamed(std::string_view name);
// The name of a key or button; empty for Count.
std::string_view KeyName(Key k);
std::string_view PadButtonName(PadButton b);

}  // namespace zandik::platform
