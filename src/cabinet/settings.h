// The settings file and the user's configuration folder.
//
// The cabinet keeps four things between runs in "settings.json" under the "zandik"
// folder of the user's configuration directory: the view, whether statistics mode is
// on and the two DIP switch bytes. "stats.json" lives beside it. Reading is lenient,
// field by field: a missing, empty or malformed file, a wrongly typed value or an
// unknown key never stops the program, it only leaves the defaults in place. Writing
// replaces the whole file atomically and failures are ignored; the next save tries
// again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zandik::cabinet {

struct settings {
  int64_t View = 0;  // 0 landscape, 1 classic
  bool Plus = true;
  std::optional<int64_t> DSW0;  // absent: the board keeps its power-on byte
  std::optional<int64_t> DSW1;
  friend bool operator==(const settings&, const settings&) = default;
};

// The platform's usual folder for per-user configuration: on Linux $XDG_CONFIG_HOME
// when it is set and absolute, else ~/.config; the roaming application data folder on
// Windows; ~/Library/Application Support on macOS. Unset when it cannot be named.
std::optional<std::filesystem::path> userConfigDir();

// <dir>/zandik/<name>, or the empty path when there is no configuration folder.
std::filesystem::path configFile(const std::optional<std::filesystem::path>& dir, std::string_view name);

// The settings held in text: keys matched without regard to case, other keys and
// wrongly typed values ignored, null DIP bytes absent, a view other than 0 or 1 read
// as 0. Text that is not one JSON object gives the defaults.
settings decodeSettings(std::string_view text);

// The file's exact text: the four members in order, one per line, indented by one
// space, no line feed after the closing brace.
std::string encodeSettings(const settings& s);

// The settings in the file at path; the defaults when path is empty or unreadable.
settings loadSettings(const std::filesystem::path& path, std::string* refused = nullptr);

// Writes s to path (folders made 0755, file 0644). Nothing happens for an empty path;
// failures are ignored.
void writeSettings(const std::filesystem::path& path, const settings& s);

}  // namespace zandik::cabinet
