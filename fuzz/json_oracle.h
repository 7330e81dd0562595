// A second opinion on the lenient JSON decoding of the settings and statistics files:
// the JSON library's own reading of the whole text, used where it is unambiguous.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zandik::fuzz {

using Members = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

// True when text has no first character that could open an object.
inline bool CannotBeObject(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || text[first] != '{';
}

// The top-level members of text in document order with lower-cased keys, when the
// library reads it as one object whose keys are plain ASCII and never repeated
// exactly (the library would merge those); otherwise nothing.
inline std::optional<Members> PlainMembers(std::string_view text) {
  // The library skips a byte-order mark and stops reading at a NUL; neither is JSON.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  size_t keys = 0;
  const auto doc = nlohmann::ordered_json::parse(
      text,
      [&keys](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json&) {
        if (event == nlohmann::ordered_json::parse_event_t::key && depth == 1) ++keys;
        return true;
      },
      /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object() || doc.size() != keys) return std::nullopt;
  Members out;
  for (const auto& [key, value] : doc.items()) {
    std::string lower;
    for (char c : key) {
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out.emplace_back(std::move(lower), value);
  }
  return out;
}

}  // namespace zandik::fuzz
