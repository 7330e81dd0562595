// Reading the gamepads through the platform into one combined padInput.
#pragma once

#include "cabinet/padlogic.h"
#include "platform/platform.h"

namespace zandik::cabinet {

// The buttons and directions of every connected standard-layout pad, OR-ed together;
// pads without the standard mapping are skipped and do not count as connected.
padInput readPads(const platform::Platform& p);

}  // namespace zandik::cabinet
