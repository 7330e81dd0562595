// Which keys and gamepad buttons perform which of the cabinet's actions.
//
// Every control the cabinet reads goes through one binding table: on the keyboard an
// action (coin, fire, pause, ...) is performed by any of its keys; on the gamepads a
// role of the standard layout (the bottom face button's "confirm", Select's "coin",
// ...) is played by any of its buttons, and the pad logic (combinations, hold times,
// edges) works on the roles. The built-in table is the cabinet's own layout; the
// optional file "controls.json" in the configuration folder replaces entries of it:
//
//   { "keys": { "fire": ["x", "space"], "pause": "p" }, "pad": { "confirm": "b" } }
//
// A file entry names an action and one key (or button) or a list of them; an empty
// list leaves the action without keys. Keys taken by the file are taken away from
// the built-in entries that had them, so one key performs one action. An entry that
// cannot be used (unknown action or key, a key the file already gave to another
// action, a value that is not a name or a list of names, an action or section given a
// second time) keeps the built-in binding, or the first one; the problems are
// collected for one message. The file is read member by member, in time that grows with
// its size. The left stick's directions and the editor's navigation keys are not
// rebound.
//
// Adding an action: a line in keyActions (or padRoles) below and its row in the
// table in controls.cpp; the file, the help overlay and the README list follow it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pad.h"
#include "platform/platform.h"

namespace zandik::cabinet {

enum class act : uint8_t {
  Quit, Dips, Fullscreen, Reset, View, Plus,
  Coin, Service, Start1, Start2, Up, Down, Fire,
  Pause, Advance, FastForward, Screenshot, Help,
  SaveState, LoadState, PrevSlot, NextSlot, RecordMovie, Rewind,
  RunAhead,
  Count
};
inline constexpr size_t actCount = static_cast<size_t>(act::Count);

enum class padRole : uint8_t {
  Up, Down, Left, Right, Confirm, Cancel, Start1, Start2, Coin,
  View, Plus, Dips, Reset, Pause, FastForward, Rewind,
  Count
};
inline constexpr size_t padRoleCount = static_cast<size_t>(padRole::Count);

// Up to eight keys, in the order given.
struct keyList {
  static constexpr size_t max = 8;
  std::array<platform::Key, max> k{};
  uint8_t n = 0;
  bool has(platform::Key key) const;
  bool add(platform::Key key);  // false when full
  void remove(platform::Key key);
  friend bool operator==(const keyList&, const keyList&) = default;
};

struct controls {
  std::array<keyList, actCount> keys{};
  std::array<uint32_t, padRoleCount> pad{};  // bit b: PadButton b plays the role

  // The cabinet's built-in layout.
  static controls builtIn();
  const keyList& of(act a) const { return keys[static_cast<size_t>(a)]; }
  uint32_t of(padRole r) const { return pad[static_cast<size_t>(r)]; }
  friend bool operator==(const controls&, const controls&) = default;
};

// The names used in the file, the help overlay and the README.
std::string_view actName(act a);
std::string_view padRoleName(padRole r);
// What the help overlay calls the action: "FRAME ADVANCE".
std::string_view actLabel(act a);
std::string_view padRoleLabel(padRole r);

// The result of reading a controls file.
struct controlsRead {
  controls c = controls::builtIn();
  bool unreadable = false;            // not one JSON object: everything built in
  std::string why;                    // what made it unreadable ("is not a JSON object")
  std::vector<std::string> problems;  // one line per entry that could not be used
};

controlsRead decodeControls(std::string_view text);
// The problems named one by one on standard error; any beyond are counted.
inline constexpr size_t maxControlsProblemsShown = 50;
// A missing file (or no path) is the built-in layout with no problems.
controlsRead loadControls(const std::filesystem::path& path);

// Any of the keys held / just pressed (press duration 1).
bool held(const platform::Platform& p, const keyList& keys);
bool pressed(const platform::Platform& p, const keyList& keys);

// The pads read through the roles' buttons; the extra roles (pause, fast-forward,
// rewind) come back in padExtra.
struct padExtra {
  bool pause = false, fastForward = false, rewind = false;
};
machine::padInput readPads(const platform::Platform& p, const controls& c, padExtra& extra);

}  // namespace zandik::cabinet
