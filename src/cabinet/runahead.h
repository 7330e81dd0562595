// Run-ahead as the player chooses it: how many frames, written as an option, shown as a
// toast and remembered between runs.
//
// The machine does the work (machine/machine.h); the cabinet chooses it from the command
// line (--run-ahead N), the key that cycles it (0, 1, ..., maxRunAhead, 0, ...) and the
// file "runahead.json" beside "settings.json", which keeps the choice and nothing else:
//
//   {
//    "RunAhead": 2
//   }
//
// The file is read leniently (the key in any letter case; a missing or damaged file,
// or a value other than a whole number from 0 to maxRunAhead, means 0) and written
// whole, atomically, only when the choice differs from what it holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zandik::cabinet {

// A command line's value: a whole number from 0 to maxRunAhead in plain decimal digits,
// else nothing.
std::optional<int> parseRunAhead(std::string_view text);

// What a --run-ahead option with a bad value (or none) is told.
std::string runAheadProblem(std::string_view text);

// The file's choice; 0 when there is none to be read. A file that is there but cannot
// be read (a folder, a pipe, one beyond persist::SmallFileLimit) says why in *refused.
int decodeRunAhead(std::string_view text);
int loadRunAhead(const std::filesystem::path& path, std::string* refused = nullptr);
// The file's exact text.
std::string encodeRunAhead(int frames);
// Writes the file (its folder made 0755, the file 0644); false when there is no path or
// the write failed.
bool writeRunAhead(const std::filesystem::path& path, int frames);

// The toast of a choice: "RUN-AHEAD 2", "RUN-AHEAD OFF".
std::string runAheadToast(int frames);

}  // namespace zandik::cabinet
