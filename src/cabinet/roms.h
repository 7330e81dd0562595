// Finding the ROM set when the user names none, and the text shown when it cannot be
// loaded.
//
// The search looks for "zandik.zip" and "zandiks.zip" in the current folder, beside the
// executable and in the folders where an installed copy keeps them (a "roms" subfolder,
// the Resources folder of an application bundle, the folder holding the bundle), then in
// the home folder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"

namespace zandik::cabinet {

// The archive names of the set, in the order they are read: the second wins over the first.
inline constexpr std::array<std::string_view, 2> zipNames{"zandik.zip", "zandiks.zip"};

// The folders to search, in order, for this process.
std::vector<std::filesystem::path> searchDirs();
// The same for a given executable path and home folder; either may be unknown.
std::vector<std::filesystem::path> searchDirs(const std::optional<std::filesystem::path>& exe,
                                              const std::optional<std::filesystem::path>& home);

// Where an installed copy keeps its bundled cartridge, for an executable at exe: the
// game data folder of the installation (share/games/zandik beside the folder of the
// executable, as /usr/games and /usr/share/games/zandik sit). Unknown without exe.
std::optional<std::filesystem::path> installedDataDir(const std::optional<std::filesystem::path>& exe);

// The absolute paths of the existing zips of the set in the search folders, without
// duplicates, the earlier folders first; possibly empty. Only when none is found there
// does the search go on to the installed data folder: the cartridge installed with the
// program plays when nothing else is at hand, and never overrides a set of the user's.
std::vector<std::filesystem::path> FindROMs();
// The same over given folders, relative ones taken against `cwd`.
std::vector<std::filesystem::path> FindROMs(const std::vector<std::filesystem::path>& dirs,
                                            const std::filesystem::path& cwd);
// The same, then the installed data folder when the folders hold nothing.
std::vector<std::filesystem::path> FindROMs(const std::vector<std::filesystem::path>& dirs,
                                            const std::optional<std::filesystem::path>& installed,
                                            const std::filesystem::path& cwd);

// The running program's path and the user's home folder, when the platform tells them.
std::optional<std::filesystem::path> executablePath();
std::optional<std::filesystem::path> homeDir();

// The text for the ROM problem window, given what Load returned for these zips.
std::string romProblem(const Error& err, const std::vector<std::filesystem::path>& zips);

}  // namespace zandik::cabinet
