// Portable mode: a file named portable.txt beside the executable keeps everything the
// program writes (settings, statistics, save states, movies, screenshots) and reads
// (controls.json) in the folder "data" beside the executable instead of the user's
// configuration directory, so that the game and its files travel together on a stick.
//
// The file's content is never read: any regular file of that name turns the mode on,
// an empty or unreadable one too. Anything else of that name (a folder) leaves the
// mode off, and so does a data folder that cannot be made or written (a read-only
// medium, a folder of someone else's); then the program says why once, on standard
// error and in a toast, and keeps its files in the configuration directory as usual.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zandik::app {

inline constexpr const char* portableMarker = "portable.txt";
inline constexpr const char* portableFolder = "data";

struct ConfigChoice {
  // What the cabinet is given as the configuration directory (it keeps its files in
  // the "zandik" folder inside): the data folder in portable mode, else the user's.
  std::optional<std::filesystem::path> Dir;
  bool Portable = false;
  // Set when portable.txt is there but cannot be honoured: the line for standard
  // error, and the toast.
  std::string Problem;
  std::string Toast;
};

// Decides for an executable at exe (unknown: never portable) and the user's
// configuration directory. In portable mode the data folder and its "zandik" folder
// are made here, and a file is written and removed there to be sure that saving works.
ConfigChoice ChooseConfig(const std::optional<std::filesystem::path>& exe,
                          const std::optional<std::filesystem::path>& userDir);

}  // namespace zandik::app
