/*
 * Maps names to keys and gamepad buttons, and back, through two tables indexed by enum value and
 * searched front to back.
 */
#include "platform/names.h"

#include <utility>

namespace zandik::platform {
namespace {

// In enum order, so that a name is found by index.
constexpr std::string_view keyNames[] = {
    "escape", "tab", "enter", "space", "lctrl", "up", "down", "left", "right", "1", "2", "5", "6",
    "z", "l", "p", "f3", "f11", "f1", "f2", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f12",
    "pause", "backspace", "rshift", "lshift", "rctrl", "lalt", "ralt", "0", "3", "4", "7", "8", "9",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "m", "n", "o", "q", "r", "s", "t", "u",
    "v", "w", "x", "y", "insert", "delete", "home", "end", "pageup", "pagedown", "minus", "equals",
    "lbracket", "rbracket", "semicolon", "apostrophe", "grave", "backslash", "comma", "period",
    "slash", "kp0", "kp1", "kp2", "kp3", "kp4", "kp5", "kp6", "kp7", "kp8", "kp9", "kpenter",
};
// This checks only the count. Each name must still sit at its Key's index, so a new key needs its
// name at the same place.
static_assert(std::size(keyNames) == keyCount);

// The face buttons are a, b, x, y in standard-layout order. These names also name keys, but each
// table is searched on its own.
constexpr std::string_view padNames[] = {
    "a", "b", "x", "y",
    "lb", "rb", "lt", "rt",
    "select", "start", "ls", "rs",
    "dup", "ddown", "dleft", "dright",
    "home",
};
static_assert(std::size(padNames) == padButtonCount);

template <class T, size_t N>
std::optional<T> find(const std::string_view (&names)[N], std::string_view name) {
  for (size_t i = 0; i < N; i++) {
    // The match is exact and case-sensitive, so "F12" finds nothing. The index becomes the enum
    // value.
    if (names[i] == name) return static_cast<T>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Key> KeyNamed(std::string_view name) { return find<Key>(keyNames, name); }
std::optional<PadButton> PadButtonNamed(std::string_view name) { return find<PadButton>(padNames, name); }

std::string_view KeyName(Key k) {
  const auto i = static_cast<size_t>(k);
  // Count, or any value past the table, gives an empty name.
  return i < std::size(keyNames) ? keyNames[i] : std::string_view{};
}

std::string_view PadButtonName(PadButton b) {
  const auto i = static_cast<size_t>(b);
  return i < std::size(padNames) ? padNames[i] : std::string_view{};
}

}  // namespace zandik::platform
