/*
 * Picks where the program keeps its files: the user's configuration directory, unless a regular
 * portable marker sits beside the executable and the data folder's "zandik" folder there can be
 * made and written to. ChooseConfig starts from the user's directory and returns it unchanged on
 * any failure. It fills Problem and Toast only when the marker exists but cannot be honoured.
 */
#include "portable.h"

#include <system_error>

#include "persist/persist.h"
#include "persist/utf8path.h"

namespace zandik::app {
namespace fs = std::filesystem;

namespace {

// Names the fallback folder for the Problem text; an absent or empty user directory reads as
// "nowhere".
std::string shown(const std::optional<fs::path>& userDir) {
  if (!userDir || userDir->empty()) return "nowhere (no configuration directory)";
  return persist::Utf8FromPath(*userDir / "zandik");
}

}  // namespace

ConfigChoice ChooseConfig(const std::optional<fs::path>& exe, const std::optional<fs::path>& userDir) {
  ConfigChoice c{userDir, false, {}, {}};
  if (!exe || exe->empty()) return c;
  const fs::path dir = exe->parent_path();
  const fs::path marker = dir / portableMarker;
  std::error_code ec;
  const fs::file_status st = fs::status(marker, ec);
  // A status error or no marker is the ordinary case: no message, and the user directory is kept.
  if (ec || !fs::exists(st)) return c;
  if (!fs::is_regular_file(st)) {
    c.Problem = persist::Utf8FromPath(marker) + " is not a file, so portable mode is off; files are kept in " +
                shown(userDir);
    c.Toast = "PORTABLE.TXT IS NOT A FILE";
    return c;
  }

  const fs::path data = dir / portableFolder;
  const fs::path own = data / "zandik";
  std::string err = persist::MakeDirs(persist::Utf8FromPath(own), 0755);
  if (err.empty()) {
    // Folder permissions say little on some systems (and nothing to root): only a
    // write that works proves that saving will.
    const fs::path probe = own / ".portable-check";
    err = persist::WriteFileAtomic(persist::Utf8FromPath(probe), "", 0644);
    // The removal's error is ignored, so a leftover probe file never turns the mode off.
    fs::remove(probe, ec);
  }
  if (!err.empty()) {
    c.Problem = "portable mode is off: " + err + "; files are kept in " + shown(userDir);
    c.Toast = "PORTABLE FOLDER NOT WRITABLE";
    return c;
  }
  // The data folder itself, not its "zandik" folder: the cabinet adds that name inside Dir.
  c.Dir = data;
  c.Portable = true;
  return c;
}

}  // namespace zandik::app
