/*
 * Converts the run-ahead choice between its forms: command-line text, the JSON file and the toast.
 * Reading the file uses persist::ReadFile and DecodeMembers, and any failure gives 0. Writing
 * encodes the choice and replaces the file atomically.
 */
#include "cabinet/runahead.h"

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "persist/persist.h"
#include "persist/utf8path.h"

namespace zandik::cabinet {

std::optional<int> parseRunAhead(std::string_view text) {
  // One digit: "02", "+2", " 2" and "2.0" are not what the usage shows.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
  const int n = text[0] - '0';
  // Digits above machine::maxRunAhead are refused here.
  if (n > machine::maxRunAhead) return std::nullopt;
  return n;
}

std::string runAheadProblem(std::string_view text) {
  std::string s = "--run-ahead takes a number of frames from 0 to " + std::to_string(machine::maxRunAhead);
  if (text.empty()) return s;
  return s + ", not \"" + std::string(text) + "\"";
}

int decodeRunAhead(std::string_view text) {
  int n = 0;
  persist::DecodeMembers(text, [&n](const std::string& key, const nlohmann::ordered_json& v) {
    long long x = 0;
    if (key != "runahead") return;
    // Each matching member sets n, so a later runahead key overrides an earlier one. A value that
    // is not a whole number, or is out of range, resets n to 0.
    n = persist::AsInt(v, x) && x >= 0 && x <= machine::maxRunAhead ? static_cast<int>(x) : 0;
  });
  return n;
}

int loadRunAhead(const std::filesystem::path& path, std::string* refused) {
  std::string text;
  if (path.empty()) return 0;
  if (const Result<void> r = persist::ReadFile(persist::Utf8FromPath(path), text, persist::SmallFileLimit); !r.Ok()) {
    // A missing file is the ordinary first run and is not reported; any other failure fills
    // *refused.
    if (refused != nullptr && r.Error().Kind != Fault::Missing) *refused = r.Error().Text;
    return 0;
  }
  return decodeRunAhead(text);
}

std::string encodeRunAhead(int frames) {
  nlohmann::ordered_json j;
  j["RunAhead"] = frames;
  // dump(1) puts one member per line, indented by one space.
  return j.dump(1);
}

bool writeRunAhead(const std::filesystem::path& path, int frames) {
  if (path.empty()) return false;
  // The result of MakeDirs is ignored; a failure there shows up as a failed write.
  persist::MakeDirs(persist::Utf8FromPath(path.parent_path()), 0755);
  return persist::WriteFileAtomic(persist::Utf8FromPath(path), encodeRunAhead(frames), 0644).empty();
}

std::string runAheadToast(int frames) {
  return frames == 0 ? "RUN-AHEAD OFF" : "RUN-AHEAD " + std::to_string(frames);
}

}  // namespace zandik::cabinet
