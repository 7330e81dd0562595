// The statistics file decoder on arbitrary text.
//
// Properties: loading never touches anything but Life; text that cannot be an object
// leaves Life as it was; where the JSON library reads the text unambiguously, every
// integer member sets its field, the last spelling of a key winning; whatever was
// loaded saves to a file that loads back to the same counts and is the exact encoding
// of those counts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_util.h"
#include "json_oracle.h"
#include "persist/persist.h"
#include "stats/stats.h"

using namespace zandik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto& dir = fuzz::Scratch();
  const std::string in = (dir / "stats.json").string();
  fuzz::WriteScratch(in, text);

  // Start from counts that no file is likely to repeat, to see what the file changed.
  const stats::Counts before{101, 202, 303, 404, 505};
  stats::Tracker tr;
  tr.Life = before;
  tr.Game = {1, 2, 3, 4, 5};
  tr.Score = 7;
  tr.WolvesLeft = 8;
  tr.prevLeft = 9;
  tr.Load(in);

  FUZZ_CHECK(tr.b == nullptr && !tr.Active && !tr.Dirty);
  FUZZ_CHECK((tr.Game == stats::Counts{1, 2, 3, 4, 5}));
  FUZZ_CHECK(tr.Score == 7 && tr.WolvesLeft == 8 && tr.prevLeft == 9);

  if (fuzz::CannotBeObject(text)) FUZZ_CHECK(tr.Life == before);
  if (const auto members = fuzz::PlainMembers(text)) {
    stats::Counts want = before;
    for (const auto& [key, value] : *members) {
      long long v = 0;
      if (!persist::AsInt(value, v)) continue;
      if (key == "games") want.Games = v;
      if (key == "arrows") want.Arrows = v;
      if (key == "wolves") want.Wolves = v;
      if (key == "bestscore") want.BestScore = v;
      if (key == "bestacc") want.BestAcc = v;
    }
    FUZZ_CHECK(tr.Life == want);
  }

  const std::string out = (dir / "saved.json").string();
  FUZZ_CHECK(tr.Save(out).empty());
  std::string saved;
  FUZZ_CHECK(persist::ReadFile(out, saved));
  FUZZ_CHECK(saved == stats::Encode(tr.Life));

  stats::Tracker back;
  back.Life = {-1, -1, -1, -1, -1};
  back.Load(out);
  FUZZ_CHECK(back.Life == tr.Life);
  return 0;
}
