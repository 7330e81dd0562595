/*
 * Reads the bindings file, a JSON object with a keys and a pad section, into a controlsRead, and
 * reads the keyboard and pads through those bindings. A bad entry becomes a problem text and is
 * skipped, while the rest of the file is still applied. actRows and padRows give each action or
 * pad role its default inputs and its names, indexed by enum value. While decoding, each section
 * records which inputs the file claimed, and those inputs are then taken from every action the
 * file did not bind. readPads folds every standard pad into one padInput plus the pause,
 * fast-forward and rewind extras.
 */
#include "cabinet/controls.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "persist/persist.h"
#include "persist/utf8path.h"
#include "platform/names.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;
using platform::Key;
using platform::PadButton;

namespace {

// One action's name in the file, its label in the help, and its default keys.
struct actRow {
  act a;
  std::string_view name, label;
  std::initializer_list<Key> keys;
};

// In act order.
const actRow actRows[] = {
    {act::Quit, "quit", "QUIT", {Key::Escape}},
    {act::Dips, "dips", "DIP SWITCHES", {Key::Tab}},
    {act::Fullscreen, "fullscreen", "FULLSCREEN", {Key::F11}},
    {act::Reset, "reset", "MACHINE RESET", {Key::F3}},
    {act::View, "view", "SWITCH VIEW", {Key::L}},
    {act::Plus, "plus", "ZANDIK+", {Key::P}},
    {act::Coin, "coin", "COIN", {Key::Digit5}},
    {act::Service, "service", "SERVICE", {Key::Digit6}},
    {act::Start1, "start1", "START 1", {Key::Digit1}},
    {act::Start2, "start2", "START 2", {Key::Digit2}},
    {act::Up, "up", "UP", {Key::Up}},
    {act::Down, "down", "DOWN", {Key::Down}},
    {act::Fire, "fire", "FIRE", {Key::Z, Key::Space, Key::LeftControl}},
    {act::Pause, "pause", "PAUSE", {Key::Pause}},
    {act::Advance, "advance", "FRAME ADVANCE", {Key::F10}},
    {act::FastForward, "fastforward", "FAST FORWARD", {Key::RightShift}},
    {act::Screenshot, "screenshot", "SCREENSHOT", {Key::F12}},
    {act::Help, "help", "HELP", {Key::F1}},
    {act::SaveState, "savestate", "SAVE STATE", {Key::F2}},
    {act::LoadState, "loadstate", "LOAD STATE", {Key::F4}},
    {act::PrevSlot, "prevslot", "SLOT -", {Key::F6}},
    {act::NextSlot, "nextslot", "SLOT +", {Key::F7}},
    {act::RecordMovie, "recordmovie", "RECORD MOVIE", {Key::F9}},
    {act::Rewind, "rewind", "REWIND", {Key::Backspace}},
    {act::RunAhead, "runahead", "RUN-AHEAD", {Key::F8}},
};
// Keeps the table the same length as the act enum. Its order must still match the enum by hand,
// since the rows are looked up by enum value.
static_assert(std::size(actRows) == actCount);

// One pad role's name, label and default buttons; Start2 has two.
struct padRow {
  padRole r;
  std::string_view name, label;
  std::initializer_list<PadButton> buttons;
};

const padRow padRows[] = {
    {padRole::Up, "up", "UP", {PadButton::DpadUp}},
    {padRole::Down, "down", "DOWN", {PadButton::DpadDown}},
    {padRole::Left, "left", "LEFT", {PadButton::DpadLeft}},
    {padRole::Right, "right", "RIGHT", {PadButton::DpadRight}},
    {padRole::Confirm, "confirm", "FIRE, EDITOR SELECT", {PadButton::BottomFace}},
    {padRole::Cancel, "cancel", "FIRE, EDITOR CLOSE", {PadButton::RightFace}},
    {padRole::Start1, "start1", "START 1", {PadButton::Start}},
    {padRole::Start2, "start2", "START 2", {PadButton::LeftFace, PadButton::TopFace}},
    {padRole::Coin, "coin", "COIN", {PadButton::Select}},
    {padRole::View, "view", "SWITCH VIEW", {PadButton::RightShoulder}},
    {padRole::Plus, "plus", "ZANDIK+", {PadButton::LeftShoulder}},
    {padRole::Dips, "dips", "DIP SWITCHES", {PadButton::LeftStick}},
    {padRole::Reset, "reset", "MACHINE RESET", {PadButton::RightStick}},
    {padRole::Pause, "pause", "PAUSE", {PadButton::Center}},
    {padRole::FastForward, "fastforward", "FAST FORWARD", {PadButton::RightTrigger}},
    {padRole::Rewind, "rewind", "REWIND", {PadButton::LeftTrigger}},
};
static_assert(std::size(padRows) == padRoleCount);

// A button's enum value is its bit position in a 32-bit mask, so button values must stay below 32.
constexpr uint32_t bit(PadButton b) { return uint32_t{1} << static_cast<unsigned>(b); }

// The cast to unsigned char keeps tolower defined for bytes above 127. Names in the file match
// without regard to case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The names of one entry's value: one name or a list of names; false for anything else.
bool names(const nlohmann::ordered_json& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    out.push_back(lower(v.get<std::string>()));
    return true;
  }
  // An empty list is accepted and binds nothing. One non-string element rejects the whole entry.
  if (!v.is_array()) return false;
  for (const auto& e : v) {
    if (!e.is_string()) return false;
    out.push_back(lower(e.get<std::string>()));
  }
  return true;
}

// A member's key as written in the file, escapes decoded; a key that is not UTF-8 as
// its bytes.
std::string keyText(std::string_view quoted) {
  // The raw key still has its quotes. It is parsed as a JSON string without exceptions, and when
  // that fails the two quote characters are stripped.
  const auto j = nlohmann::json::parse(quoted, nullptr, false);
  if (j.is_string()) return j.get<std::string>();
  return std::string(quoted.substr(1, quoted.size() - 2));
}

// The entry as named in a message: the key made safe to print (see persist::Echo).
std::string where(std::string_view section, std::string_view key) {
  // For example "keys.fire: ", followed by the reason.
  std::string s(section);
  s += '.';
  s += persist::Echo(key);
  s += ": ";
  return s;
}

// A name from the file in quotes, safe to print.
std::string inQuotes(std::string_view name) {
  std::string q = "\"";
  q += persist::Echo(name);
  q += '"';
  return q;
}

// The file's values are small (a name or a list of names); only the whole file can be
// large, and it is walked member by member, so reading takes time in step with its size.
nlohmann::ordered_json valueOf(std::string_view text) { return nlohmann::ordered_json::parse(text, nullptr, false); }

void decodeKeys(std::string_view obj, controlsRead& r) {
  // fromFile marks the actions that an accepted entry bound. taken marks every key those entries
  // claimed.
  std::array<bool, actCount> fromFile{};
  std::array<bool, platform::keyCount> taken{};
  persist::ForEachMember(obj, [&](std::string_view rawKey, std::string_view text) {
    const std::string key = keyText(rawKey);
    const nlohmann::ordered_json v = valueOf(text);
    const std::string name = lower(key);
    const auto row = std::find_if(std::begin(actRows), std::end(actRows),
                                  [&](const actRow& a) { return a.name == name; });
    if (row == std::end(actRows)) {
      r.problems.push_back(where("keys", key) + "no such action");
      return;
    }
    std::vector<std::string> ns;
    if (!names(v, ns)) {
      r.problems.push_back(where("keys", key) + "expected a key name or a list of key names");
      return;
    }
    keyList list;
    std::string bad;
    for (const std::string& n : ns) {
      const auto k = platform::KeyNamed(n);
      if (!k) {
        bad = "no key called " + inQuotes(n);
      } else if (taken[static_cast<size_t>(*k)] || list.has(*k)) {
        bad = inQuotes(n) + " is bound twice";
      } else if (!list.add(*k)) {
        bad = "more than " + std::to_string(keyList::max) + " keys";
      }
      if (!bad.empty()) break;
    }
    const auto i = static_cast<size_t>(row->a);
    // Any bad name drops the whole entry, leaving the action as it was. "fire" and "FIRE" lower to
    // the same name, so the second is refused as a repeat.
    if (!bad.empty() || fromFile[i]) {
      r.problems.push_back(where("keys", key) + (bad.empty() ? "the action is bound twice" : bad));
      return;
    }
    fromFile[i] = true;
    r.c.keys[i] = list;
    // Keys count as taken only once their entry is accepted, so a rejected entry blocks nothing.
    for (size_t j = 0; j < list.n; j++) taken[static_cast<size_t>(list.k[j])] = true;
  });
  // A key the file gave to one action no longer performs its built-in one.
  for (size_t i = 0; i < actCount; i++) {
    if (fromFile[i]) continue;
    for (size_t k = 0; k < taken.size(); k++) {
      if (taken[k]) r.c.keys[i].remove(static_cast<Key>(k));
    }
  }
}

void decodePad(std::string_view obj, controlsRead& r) {
  // Works like decodeKeys, with a bitmask of buttons standing in for the list of keys.
  std::array<bool, padRoleCount> fromFile{};
  uint32_t taken = 0;
  persist::ForEachMember(obj, [&](std::string_view rawKey, std::string_view text) {
    const std::string key = keyText(rawKey);
    const nlohmann::ordered_json v = valueOf(text);
    const std::string name = lower(key);
    const auto row = std::find_if(std::begin(padRows), std::end(padRows),
                                  [&](const padRow& a) { return a.name == name; });
    if (row == std::end(padRows)) {
      r.problems.push_back(where("pad", key) + "no such role");
      return;
    }
    std::vector<std::string> ns;
    if (!names(v, ns)) {
      r.problems.push_back(where("pad", key) + "expected a button name or a list of button names");
      return;
    }
    uint32_t mask = 0;
    std::string bad;
    for (const std::string& n : ns) {
      const auto b = platform::PadButtonNamed(n);
      if (!b) {
        bad = "no button called " + inQuotes(n);
      } else if (((taken | mask) & bit(*b)) != 0) {
        bad = inQuotes(n) + " is bound twice";
      }
      if (!bad.empty()) break;
      mask |= bit(*b);
    }
    const auto i = static_cast<size_t>(row->r);
    if (!bad.empty() || fromFile[i]) {
      r.problems.push_back(where("pad", key) + (bad.empty() ? "the role is bound twice" : bad));
      return;
    }
    fromFile[i] = true;
    r.c.pad[i] = mask;
    taken |= mask;
  });
  // For example, "pause": "start" clears the Start bit from Start1's mask, unless the file binds
  // start1 itself.
  for (size_t i = 0; i < padRoleCount; i++) {
    if (!fromFile[i]) r.c.pad[i] &= ~taken;
  }
}

}  // namespace

// Only the first n slots are searched.
bool keyList::has(Key key) const { return std::find(k.begin(), k.begin() + n, key) != k.begin() + n; }

bool keyList::add(Key key) {
  // A full list stays unchanged and reports false.
  if (n == max) return false;
  k[n++] = key;
  return true;
}

void keyList::remove(Key key) {
  // Compacts the remaining keys, then fills the freed tail with Key{}.
  const auto end = std::remove(k.begin(), k.begin() + n, key);
  n = static_cast<uint8_t>(end - k.begin());
  std::fill(k.begin() + n, k.end(), Key{});
}

controls controls::builtIn() {
  controls c;
  for (const actRow& a : actRows) {
    for (Key k : a.keys) c.keys[static_cast<size_t>(a.a)].add(k);
  }
  for (const padRow& p : padRows) {
    for (PadButton b : p.buttons) c.pad[static_cast<size_t>(p.r)] |= bit(b);
  }
  return c;
}

// An out-of-range value, act::Count included, gives an empty name instead of reading past the
// table.
std::string_view actName(act a) { return a < act::Count ? actRows[static_cast<size_t>(a)].name : ""; }
std::string_view actLabel(act a) { return a < act::Count ? actRows[static_cast<size_t>(a)].label : ""; }
std::string_view padRoleName(padRole r) {
  return r < padRole::Count ? padRows[static_cast<size_t>(r)].name : "";
}
std::string_view padRoleLabel(padRole r) {
  return r < padRole::Count ? padRows[static_cast<size_t>(r)].label : "";
}

controlsRead decodeControls(std::string_view text) {
  controlsRead r;
  // Editors on some systems begin a UTF-8 file with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool keys = false, pad = false;
  const bool object = persist::ForEachMember(text, [&](std::string_view rawKey, std::string_view v) {
    // The echoed key is used in messages, and the lowered key picks the section, so "Keys" selects
    // the keys section.
    const std::string key = persist::Echo(keyText(rawKey));
    const std::string section = lower(keyText(rawKey));
    if (section != "keys" && section != "pad") {
      r.problems.push_back(key + ": no such section (keys or pad)");
    } else if (v.front() != '{') {
      r.problems.push_back(key + ": expected an object of bindings");
    } else if (section == "keys" ? keys : pad) {
      r.problems.push_back(key + ": the section is given twice");
    } else if (section == "keys") {
      keys = true;
      decodeKeys(v, r);
    } else {
      pad = true;
      decodePad(v, r);
    }
  });
  // When the text is not an object, anything gathered is dropped and the read is marked unreadable
  // with one reason.
  if (!object) {
    r = controlsRead{};
    r.unreadable = true;
    r.why = "is not a JSON object";
  }
  return r;
}

controlsRead loadControls(const fs::path& path) {
  std::string text;
  // Without a path, no file is read and the default read is returned.
  if (path.empty()) return {};
  const Result<void> read = persist::ReadFile(persist::Utf8FromPath(path), text, persist::SmallFileLimit);
  if (!read.Ok()) {
    controlsRead r;
    // A missing file is no problem: the read is returned plain. Any other error marks it
    // unreadable with that error's text.
    if (read.Error().Kind == Fault::Missing) return r;
    r.unreadable = true;
    r.why = read.Error().Text;
    return r;
  }
  return decodeControls(text);
}

bool held(const platform::Platform& p, const keyList& keys) {
  for (size_t i = 0; i < keys.n; i++) {
    if (p.KeyHeld(keys.k[i])) return true;
  }
  return false;
}

bool pressed(const platform::Platform& p, const keyList& keys) {
  for (size_t i = 0; i < keys.n; i++) {
    // A duration of 1 means the key went down in this very update, so holding it fires once.
    if (p.KeyDuration(keys.k[i]) == 1) return true;
  }
  return false;
}

machine::padInput readPads(const platform::Platform& p, const controls& c, padExtra& extra) {
  machine::padInput in;
  // Cleared on every call, so a released or disconnected pad leaves nothing set.
  extra = {};
  for (platform::PadID id : p.Gamepads()) {
    // Pads without the standard mapping are skipped. Every standard pad is OR-ed in, so two pads
    // act as one.
    if (!p.IsStandardGamepad(id)) continue;
    in.connected = true;
    uint32_t down = 0;
    for (int b = 0; b < platform::padButtonCount; b++) {
      if (p.PadButtonHeld(id, static_cast<PadButton>(b))) down |= uint32_t{1} << b;
    }
    auto role = [&](padRole r) { return (down & c.of(r)) != 0; };
    // A stick pushed past the threshold counts as the matching direction; negative y is up.
    const double x = p.PadAxisValue(id, platform::PadAxis::LeftX);
    const double y = p.PadAxisValue(id, platform::PadAxis::LeftY);
    in.left |= role(padRole::Left) || x < -machine::stickThreshold;
    in.right |= role(padRole::Right) || x > machine::stickThreshold;
    in.up |= role(padRole::Up) || y < -machine::stickThreshold;
    in.down |= role(padRole::Down) || y > machine::stickThreshold;
    // Each field is named after a default button but is fed from its role, so rebinding a role
    // moves that field to the new buttons.
    in.bottom |= role(padRole::Confirm);
    in.rightFace |= role(padRole::Cancel);
    in.sel |= role(padRole::Coin);
    in.start |= role(padRole::Start1);
    in.rightShoulder |= role(padRole::View);
    in.leftShoulder |= role(padRole::Plus);
    in.leftStick |= role(padRole::Dips);
    in.rightStick |= role(padRole::Reset);
    in.leftTop |= role(padRole::Start2);
    extra.pause |= role(padRole::Pause);
    extra.fastForward |= role(padRole::FastForward);
    extra.rewind |= role(padRole::Rewind);
  }
  return in;
}

}  // namespace zandik::cabinet
