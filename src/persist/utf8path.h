// Paths as text: every std::string that names a file in this program is UTF-8, on every
// system. On POSIX systems a path's text is its bytes, unchanged; on Windows the path is
// UTF-16 and converts to and from UTF-8 losslessly, never through the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zandik::persist {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
#if defined(_WIN32)
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

inline std::string Utf8FromPath(const std::filesystem::path& p) {
#if defined(_WIN32)
  const std::u8string u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
#else
  return p.string();
#endif
}

}  // namespace zandik::persist
