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

#include "error/error.h"
#include "persist/limits.h"

namespace zandik::persist {

// Every path in this interface is UTF-8 text (see persist/utf8path.h).

// Replaces the file at path with data, created with the given permission bits.
// Returns an empty string on success, else a description of what failed; the old file
// is then left as it was.
std::string WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode);

// Reads the whole file into out, when it is a regular file within the limit (see
// persist/regular.h): a folder, a pipe or a device is refused at once, and so is a
// file that is, or grows while being read, larger than the limit. On an error out is
// untouched and the text says what the file is ("is a pipe, not a file"); no file at
// all (for most callers the ordinary case of nothing saved yet) is Fault::Missing.
Result<void> ReadFile(const std::string& path, std::string& out, const ReadLimit& limit);
// The same with the largest limit, for tests and tools: true when read.
bool ReadFile(const std::string& path, std::string& out);

// A file written whole or not at all, piece by piece: the pieces go to a temporary file
// beside the target, which Commit flushes and renames over it. Until then, and after
// any failure, what was at the path stays untouched, and a failed or abandoned file
// removes only its temporary. A target that exists and is not a regular file (a pipe,
// a device, a link such as /dev/stdout) is written in place on purpose, and never
// removed; a folder is refused.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Empty on success, else the error; each call after a failure repeats the first error.
  std::string Open(const std::string& path, unsigned mode);
  std::string Write(std::string_view data);
  std::string Commit();
  bool IsOpen() const { return open_; }

 private:
  void abandon();
  std::string path_, tmp_, err_;
  bool open_ = false, direct_ = false;
#ifndef _WIN32
  int fd_ = -1;
#else
  void* h_ = nullptr;
#endif
};

// The whole of data as the file at path, through an OutFile.
std::string WriteOutput(const std::string& path, std::string_view data, unsigned mode);

// A name as it may be shown in a message: control characters and bytes that are not
// UTF-8 written as escapes (\n, \t, \r, \xNN), and anything past max characters cut
// off with "...". Keeps a hostile file name or JSON key from moving the terminal's
// cursor or flooding the screen.
std::string Echo(std::string_view name, std::size_t max = 64);

// Creates the folder and its missing parents with the given permission bits.
// Returns an empty string on success or when it exists, else the error.
std::string MakeDirs(const std::string& path, unsigned mode);

// Checks that text is exactly one valid JSON object, then calls member for each of its
// members in document order, repeated keys included, with the key and the value as
// they stand in the text (the key with its quotes). In time linear in the text; false,
// with nothing called, for anything but one object.
bool ForEachMember(std::string_view text,
                   const std::function<void(std::string_view key, std::string_view value)>& member);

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
