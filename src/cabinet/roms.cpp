/*
 * Locates the ROM zips. It builds an ordered folder list from the working folder, the executable's
 * folder and its neighbours, and the home folder, then probes each folder for both zip names. Only
 * when that finds nothing does it fall back to the installed data folder. Paths are cleaned
 * lexically so that duplicates compare equal as text. executablePath and homeDir wrap each
 * platform's own way of asking and return nothing when it fails.
 */
#include "cabinet/roms.h"

#include <cstdlib>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <pwd.h>
#include <unistd.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace zandik::cabinet {
namespace fs = std::filesystem;
namespace {

// Lexically cleaned, without a trailing separator, so equal folders compare equal as text.
fs::path clean(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // For "a/b/" lexically_normal leaves an empty filename, and dropping it gives "a/b", so both
  // spellings match. A bare root has no relative path and is kept as it is.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n.empty() ? fs::path(".") : n;
}

}  // namespace

std::vector<fs::path> searchDirs(const std::optional<fs::path>& exe, const std::optional<fs::path>& home) {
  std::vector<fs::path> dirs{"."};
  if (exe && !exe->empty()) {
    // An executable named without a folder is taken to sit in ".".
    fs::path d = clean(exe->parent_path().empty() ? fs::path(".") : exe->parent_path());
    dirs.push_back(d);
    dirs.push_back(clean(d / "roms"));
    // An application bundle keeps its data in Contents/Resources beside Contents/MacOS,
    // and users drop the zip next to the bundle itself.
    dirs.push_back(clean(d / ".." / "Resources"));
    // From Contents/MacOS, three levels up is the folder that holds the .app.
    dirs.push_back(clean(d / ".." / ".." / ".."));
  }
  if (home && !home->empty()) dirs.push_back(clean(*home));
  return dirs;
}

std::vector<fs::path> searchDirs() { return searchDirs(executablePath(), homeDir()); }

std::vector<fs::path> FindROMs(const std::vector<fs::path>& dirs, const fs::path& cwd) {
  std::vector<fs::path> found;
  for (const fs::path& dir : dirs) {
    for (std::string_view name : zipNames) {
      fs::path p = dir / name;
      // Relative candidates are made absolute against cwd. When cwd is unknown the result is
      // empty, and the candidate is skipped.
      if (p.is_relative()) p = cwd.empty() ? fs::path() : cwd / p;
      if (p.empty()) continue;
      p = clean(p);
      bool seen = false;
      // Compares cleaned text, not files, so two paths that reach one file through a link both
      // count.
      for (const fs::path& q : found) seen = seen || q.native() == p.native();
      if (seen) continue;
      std::error_code ec;
      fs::file_status st = fs::status(p, ec);
      // An error from status counts as absent. exists accepts any file type, so a folder with a
      // zip's name passes.
      if (ec || !fs::exists(st)) continue;
      found.push_back(std::move(p));
    }
  }
  return found;
}

std::optional<fs::path> installedDataDir(const std::optional<fs::path>& exe) {
  if (!exe || exe->empty()) return std::nullopt;
  const fs::path d = exe->parent_path().empty() ? fs::path(".") : exe->parent_path();
  return clean(d / fs::path(ZANDIK_INSTALLED_DATA_FROM_EXE));
}

std::vector<fs::path> FindROMs() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd.clear();
  const std::optional<fs::path> exe = executablePath();
  // The same executable path feeds both the search list and the installed folder.
  return FindROMs(searchDirs(exe, homeDir()), installedDataDir(exe), cwd);
}

std::vector<fs::path> FindROMs(const std::vector<fs::path>& dirs, const std::optional<fs::path>& installed,
                               const fs::path& cwd) {
  std::vector<fs::path> found = FindROMs(dirs, cwd);
  // The installed folder is searched only when the user's folders yield nothing.
  if (found.empty() && installed) found = FindROMs({*installed}, cwd);
  return found;
}

std::optional<fs::path> executablePath() {
#if defined(_WIN32)
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A return of zero is failure. A return equal to the buffer size means the name was cut short,
    // so the buffer doubles and the call is tried again.
    if (n == 0) return std::nullopt;
    if (n < buf.size()) return fs::path(buf.substr(0, n));
    buf.resize(buf.size() * 2);
  }
#elif defined(__APPLE__)
  uint32_t size = 0;
  // This first call, with no buffer, only stores the needed size in size.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return std::nullopt;
  // Trims at the first NUL, since size can exceed the path's length.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  std::error_code ec;
  fs::path p = fs::canonical(buf, ec);
  // canonical resolves links and dot segments; if it fails, the raw path is returned instead.
  return ec ? fs::path(buf) : p;
#else
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
#endif
}

std::optional<fs::path> homeDir() {
#if defined(_WIN32)
  if (const wchar_t* h = _wgetenv(L"USERPROFILE"); h != nullptr && *h != L'\0') return fs::path(h);
  return std::nullopt;
#else
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return fs::path(h);
  // Services and some launchers start programs without HOME; the account database knows.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it gives no limit, and 16384 bytes is used then.
  std::string buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384, '\0');
  passwd pw{};
  passwd* result = nullptr;
  // Counts only a zero return, a found entry and a nonempty home folder.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && *result->pw_dir != '\0') {
    return fs::path(result->pw_dir);
  }
  return std::nullopt;
#endif
}

}  // namespace zandik::cabinet
