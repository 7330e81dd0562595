// Input scripts for the headless runner: what a player does, update by update.
//
// One command a line: the update number it happens before, a verb and its
// words. Blank lines and everything after '#' are ignored. Updates count from
// 0; commands for the same update apply in file order, before that update.
//
//   120 key 5          tap: down before update 120, up before update 121
//   130 down 1         hold the key from update 130 ...
//   140 up 1           ... to update 139
//   200 pad start      tap a gamepad button (pad 0, plugged in on first use)
//   200 paddown left   hold a pad button; padup releases it
//   210 axis lx -1     a left-stick axis (lx, ly) to a value from -1 to 1
//   300 pointer 40 600 the pointer to a window position
//   300 click          left button: down before update 300, up before 301
//   300 mousedown      and mouseup, for longer presses
//   310 touch 40 600   a touch begins and ends at a window position
//   400 shot out.png   the shown canvas after update 400 is drawn
//
// Keys: escape tab enter space lctrl up down left right 1 2 5 6 z l p f3 f11,
// and f1 f2 f4 f6 f7 f9 f10 f12 pause backspace rshift.
// Pad buttons: a b x y (bottom, right, left and top face), lb rb lt rt,
// select start ls rs (stick presses), dup ddown dleft dright, home.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zandik::runner {

struct Command {
  enum class Verb : uint8_t { Key, Down, Up, Pad, PadDown, PadUp, Axis, Pointer, Click, MouseDown, MouseUp, Touch, Shot };
  int64_t At = 0;
  Verb What = Verb::Key;
  platform::Key K = platform::Key::Escape;
  platform::PadButton B = platform::PadButton::BottomFace;
  platform::PadAxis A = platform::PadAxis::LeftX;
  double Value = 0;
  int X = 0, Y = 0;
  std::string Path;  // shot
};

struct Script {
  std::vector<Command> Commands;  // ordered by At, file order within an update
};

// The script in text, or the first problem as "line N: ...".
struct Parsed {
  Script S;
  std::string Error;
};
Parsed ParseScript(std::string_view text);

std::optional<platform::Key> KeyNamed(std::string_view name);
std::optional<platform::PadButton> PadButtonNamed(std::string_view name);

}  // namespace zandik::runner
