/*
 * Reads and writes settings.json and names the configuration folder. userConfigDir picks the
 * platform's folder, and configFile appends zandik and a file name. loadSettings reads the file
 * and decodes it leniently, while writeSettings encodes the settings and replaces the file
 * atomically. decodeSettings and encodeSettings are the two text halves of that round trip.
 */
#include "cabinet/settings.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "persist/persist.h"
#include "persist/utf8path.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;

#if !defined(_WIN32)
namespace {

std::optional<fs::path> env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return fs::path(v);
}

}  // namespace
#endif

std::optional<fs::path> userConfigDir() {
#if defined(_WIN32)
  // The wide variable, so that a user name outside the ANSI code page survives.
  const wchar_t* v = _wgetenv(L"APPDATA");
  if (v == nullptr || *v == L'\0') return std::nullopt;
  return fs::path(v);
#elif defined(__APPLE__)
  auto home = env("HOME");
  if (!home) return std::nullopt;
  return *home / "Library" / "Application Support";
#else
  if (auto xdg = env("XDG_CONFIG_HOME")) {
    // A relative value is invalid by the XDG rules; it falls back like an unset one.
    if (xdg->is_absolute()) return xdg;
  }
  auto home = env("HOME");
  if (!home) return std::nullopt;
  return *home / ".config";
#endif
}

fs::path configFile(const std::optional<fs::path>& dir, std::string_view name) {
  // An empty path is what loadSettings and writeSettings both treat as nothing to do.
  if (!dir || dir->empty()) return {};
  return *dir / "zandik" / fs::path(name);
}

settings decodeSettings(std::string_view text) {
  settings s;
  persist::DecodeMembers(text, [&s](const std::string& key, const nlohmann::ordered_json& v) {
    long long n = 0;
    if (key == "view") {
      // A later duplicate key overwrites an earlier one, and a wrongly typed value leaves the
      // earlier value in place.
      if (persist::AsInt(v, n)) s.View = n;
    } else if (key == "plus") {
      // Only JSON booleans count; 1 or "true" leave the default true.
      if (v.is_boolean()) s.Plus = v.get<bool>();
    } else if (key == "dsw0" || key == "dsw1") {
      std::optional<int64_t>& f = key == "dsw0" ? s.DSW0 : s.DSW1;
      // null clears the byte even after an earlier member set it, so the board keeps its power-on
      // byte.
      if (v.is_null()) {
        f.reset();
      } else if (persist::AsInt(v, n)) {
        f = n;
      }
    }
  });
  // Checked after every member is read, so "View": 5 ends as 0.
  if (s.View != 0 && s.View != 1) s.View = 0;
  return s;
}

std::string encodeSettings(const settings& s) {
  nlohmann::ordered_json j;
  j["View"] = s.View;
  j["Plus"] = s.Plus;
  // An absent byte is written as null, which decodeSettings reads back as absent.
  j["DSW0"] = s.DSW0 ? nlohmann::ordered_json(*s.DSW0) : nlohmann::ordered_json(nullptr);
  j["DSW1"] = s.DSW1 ? nlohmann::ordered_json(*s.DSW1) : nlohmann::ordered_json(nullptr);
  return j.dump(1);
}

settings loadSettings(const fs::path& path, std::string* refused) {
  std::string text;
  if (path.empty()) return settings{};
  if (const Result<void> r = persist::ReadFile(persist::Utf8FromPath(path), text, persist::SmallFileLimit); !r.Ok()) {
    // A missing file is not reported; any other read failure fills *refused.
    if (refused != nullptr && r.Error().Kind != Fault::Missing) *refused = r.Error().Text;
    return settings{};
  }
  return decodeSettings(text);
}

void writeSettings(const fs::path& path, const settings& s) {
  if (path.empty()) return;
  persist::MakeDirs(persist::Utf8FromPath(path.parent_path()), 0755);
  // The write's error text is dropped, so a failed save leaves no trace and the next save tries
  // again.
  persist::WriteFileAtomic(persist::Utf8FromPath(path), encodeSettings(s), 0644);
}

}  // namespace zandik::cabinet
