// Test support: the few operating-system calls the tests need, the same on Linux and
// on Windows: a fresh scratch folder, and setting or clearing an environment variable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zandik::testing {

// Makes a new empty folder `<temp>/<prefix>XXXXXX`; an empty path when none could be made.
inline std::filesystem::path MakeScratchDir(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
#ifndef _WIN32
  std::string tmpl = (base / (prefix + "XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
#else
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::mt19937 rng(rd());
  std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += letters[pick(rng)];
    const std::filesystem::path dir = base / name;
    // create_directory reports false for a folder that is already there: take another name.
    if (std::filesystem::create_directory(dir, ec)) return dir;
    if (ec) return {};
  }
  return {};
#endif
}

#ifdef _WIN32
namespace portable_detail {
// UTF-8 to UTF-16 through std::filesystem, as the program's own paths go.
inline std::wstring Wide(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end())).wstring();
}
inline std::string Utf8(const std::wstring& w) {
  const std::u8string u = std::filesystem::path(w).u8string();
  return std::string(u.begin(), u.end());
}
}  // namespace portable_detail
#endif

// The environment variable `name` as UTF-8 text; nothing when it is not set.
inline bool GetEnv(const char* name, std::string& out) {
#ifndef _WIN32
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  out = v;
#else
  // The wide environment: the one the program reads its folders from.
  const wchar_t* v = ::_wgetenv(portable_detail::Wide(name).c_str());
  if (v == nullptr) return false;
  out = portable_detail::Utf8(v);
#endif
  return true;
}

// Sets the environment variable `name` to the UTF-8 text `value` for this process.
inline void SetEnv(const char* name, const std::string& value) {
#ifndef _WIN32
  ::setenv(name, value.c_str(), 1);
#else
  ::_wputenv_s(portable_detail::Wide(name).c_str(), portable_detail::Wide(value).c_str());
#endif
}

// Removes the environment variable `name` from this process.
inline void UnsetEnv(const char* name) {
#ifndef _WIN32
  ::unsetenv(name);
#else
  ::_wputenv_s(portable_detail::Wide(name).c_str(), L"");  // an empty value removes it on Windows
#endif
}

// Sets `name` for the lifetime of the object, and puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    had_ = GetEnv(name, old_);
    SetEnv(name, value);
  }
  ~ScopedEnv() {
    if (had_) SetEnv(name_, old_);
    else UnsetEnv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace zandik::testing
