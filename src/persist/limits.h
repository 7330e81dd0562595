// The most one read of a file takes in, by kind of file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandik::persist {

// How much one read takes in, by kind of file: far more than this program ever puts
// into such a file, and little enough that a wrong file cannot exhaust the memory.
struct ReadLimit {
  std::size_t Bytes;
  std::string_view Kind;  // names the files it is for, in the refusal
};
// Settings, statistics and key bindings are a few hundred bytes.
inline constexpr ReadLimit SmallFileLimit{std::size_t{4} << 20, "a settings, statistics or controls file"};
// A state is about 30 KB; a movie adds six bytes a frame, 13 MB for ten hours.
inline constexpr ReadLimit StateFileLimit{std::size_t{64} << 20, "a state or movie file"};
// A ROM set is about 60 KB.
inline constexpr ReadLimit ZipFileLimit{std::size_t{64} << 20, "a ROM zip"};

// The limit as the user reads it: "4 MB", "512 KB", "100 bytes".
inline std::string LimitText(const ReadLimit& limit) {
  const std::size_t b = limit.Bytes;
  if (b >= (std::size_t{1} << 20) && b % (std::size_t{1} << 20) == 0) return std::to_string(b >> 20) + " MB";
  if (b >= 1024 && b % 1024 == 0) return std::to_string(b >> 10) + " KB";
  return std::to_string(b) + " bytes";
}

}  // namespace zandik::persist
