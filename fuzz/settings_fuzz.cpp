// The settings file decoder on arbitrary text.
//
// Properties: reading the file gives what decoding its text gives; text that is not
// one JSON object gives exactly the defaults; the view is always 0 or 1; whatever was
// decoded encodes to a text that decodes back to the same settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cabinet/settings.h"
#include "fuzz_util.h"

using namespace zandik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = fuzz::Scratch() / "settings.json";
  fuzz::WriteScratch(path, text);

  const cabinet::settings s = cabinet::decodeSettings(text);
  FUZZ_CHECK(cabinet::loadSettings(path) == s);
  FUZZ_CHECK(s.View == 0 || s.View == 1);

  const auto doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) FUZZ_CHECK(s == cabinet::settings{});

  FUZZ_CHECK(cabinet::decodeSettings(cabinet::encodeSettings(s)) == s);
  return 0;
}
