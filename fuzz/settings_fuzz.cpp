// The settings file decoder on arbitrary text.
//
// Properties: reading the file gives what decoding its text gives; text that cannot
// be an object gives exactly the defaults; where the JSON library reads the text
// unambiguously, the settings follow the members, the last spelling of a key winning;
// the view is always 0 or 1; whatever was decoded encodes to a text that decodes back
// to the same settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cabinet/settings.h"
#include "fuzz_util.h"
#include "json_oracle.h"
#include "persist/persist.h"

using namespace zandik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = fuzz::Scratch() / "settings.json";
  fuzz::WriteScratch(path, text);

  const cabinet::settings s = cabinet::decodeSettings(text);
  FUZZ_CHECK(cabinet::loadSettings(path) == s);
  FUZZ_CHECK(s.View == 0 || s.View == 1);

  if (fuzz::CannotBeObject(text)) FUZZ_CHECK(s == cabinet::settings{});
  if (const auto members = fuzz::PlainMembers(text)) {
    cabinet::settings want;
    for (const auto& [key, value] : *members) {
      long long v = 0;
      if (key == "view" && persist::AsInt(value, v)) want.View = v;
      if (key == "plus" && value.is_boolean()) want.Plus = value.get<bool>();
      if (key == "dsw0" || key == "dsw1") {
        std::optional<int64_t>& f = key == "dsw0" ? want.DSW0 : want.DSW1;
        if (value.is_null()) f.reset();
        else if (persist::AsInt(value, v)) f = v;
      }
    }
    if (want.View != 0 && want.View != 1) want.View = 0;
    FUZZ_CHECK(s == want);
  }

  FUZZ_CHECK(cabinet::decodeSettings(cabinet::encodeSettings(s)) == s);
  return 0;
}
