// Small files that must survive a crash: the settings and the statistics.
//
// Both files are written whole and replaced atomically: the text goes to a temporary
// file in the same folder, is flushed to the disk, and is then renamed over the old
// file. A process killed mid-write, or a full disk, leaves either the old file or the
// new one, never a truncated mixture. Both files are read leniently: their JSON is
// decoded member by member so that one bad value cannot spoil the others.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zandik::persist {

// Every path in this interface is UTF-8 text (see persist/utf8path.h).

// Replaces the file at path with data, created with the given permission bits.
// Returns an empty string on success, else a description of what failed; the old file
// is then left as it was.
std::string WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode);

// Reads the whole file into out. False when it cannot be read (out is then untouched).
bool ReadFile(const std::string& path, std::string& out);

// Creates the folder and its missing parents with the given permission bits.
// Returns an empty string on success or when it exists, else the error.
std::string MakeDirs(const std::string& path, unsigned mode);

// Decodes text as one JSON object and calls member for each of its members in document
// order, repeated keys included, with the key folded for matching without regard to
// case (escapes decoded, letters lower-cased). Text that is not exactly one valid JSON
// value, or a value that is not an object, calls nothing. A member whose value the JSON
// library cannot represent (a number too large for a double, a string that is not
// UTF-8) gets a discarded value and does not spoil the others.
void DecodeMembers(std::string_view text,
                   const std::function<void(const std::string& key, const nlohmann::ordered_json& value)>& member);

// The calendar time of t in the user's local time zone, for the dates in file names
// and log lines.
std::tm LocalTime(std::time_t t);

// The integer value of a JSON number that is a whole number within int64, else false.
bool AsInt(const nlohmann::ordered_json& v, long long& out);

}  // namespace zandik::persist
