// Movie verification on arbitrary bytes: the movie decoder with its header, hashes and
// inputs, and the replay that checks them.
//
// The target records one movie itself, once: 126 frames from power-on on a ROM set of
// zeros (both processors run NOPs, so a frame is quick), with a reset, a switch flipped,
// a pause and fast-forward. Input layout: the first byte's low two bits say what the
// rest replaces, the rest being the new bytes:
//   0  the whole movie file (nothing: the recorded movie as it is);
//   1  the header section ("HEAD");  2  the hashes ("HASH");  3  the inputs ("INPT").
// A replaced section is sealed into a file with a correct checksum, so that the search
// works on the fields; bit 2 seals a whole file too.
//
// Seeds (corpus/verify, written by seeds.py): the recorded movie, and headers, hashes
// and inputs laid out field by field, both ones that decode and ones that must not.
//
// Properties: a refused movie says why and reports nothing; an accepted one is replayed
// at most to its end and no further than its first difference, with a verdict that
// agrees with its counts (VERIFIED only when every hash matched, UNVERIFIED only without
// a header), games inside the frames played, and assists inside the frames held.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/roms.h"
#include "fuzz_util.h"
#include "machine/machine.h"
#include "machine/verify.h"
#include "state/state.h"

using namespace zandik;

namespace {

// Movies longer than this are decoded but not replayed: a replay of NOPs costs about a
// millisecond a frame under the sanitizers.
constexpr std::size_t maxReplay = 400;

std::vector<uint8_t> recorded(const assets::ROMs& roms) {
  machine::Machine m(roms, machine::Options{.RewindFrames = 0});
  m.Board().DSW0 = 0x3C;
  FUZZ_CHECK(m.StartRecording({.Begins = machine::Start::PowerOn, .Program = "fuzz", .Version = "1", .Revision = "r"}));
  std::vector<float> samples;
  for (int f = 0; f < 100; ++f) {
    m.Assisted({.Paused = f >= 40 && f < 44, .Fast = f >= 60 && f < 70});
    if (f >= 40 && f < 44) continue;
    m.Input({.Up = f % 7 == 0, .Fire = f % 3 == 0, .Coin = f == 10});
    if (f == 50) m.Reset();
    if (f == 55) m.Board().DSW1 ^= 0x10;
    m.RunFrame(samples);
    if (f >= 60 && f < 70) {
      for (int i = 0; i < 3; ++i) m.RunFrame(samples);
    }
  }
  return m.StopRecording();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const assets::ROMs roms{};
  static const state::Digest print = state::Fingerprint(roms);
  static const state::FileDigests files = state::FileDigest(roms);
  static const std::vector<uint8_t> base = recorded(roms);

  const std::span<const uint8_t> rest(data + 1, size - 1);
  std::vector<uint8_t> file;
  const int what = data[0] & 3;
  if (what == 0) {
    file = rest.empty() ? base : std::vector<uint8_t>(rest.begin(), rest.end());
    if ((data[0] & 4) && file.size() >= state::checksumSize) {
      const std::size_t body = file.size() - state::checksumSize;
      const state::Digest sum = state::SHA256(std::span(file.data(), body));
      std::copy(sum.begin(), sum.end(), file.begin() + static_cast<std::ptrdiff_t>(body));
    }
  } else {
    static const uint32_t tags[] = {0, machine::headerTag, machine::hashTag, machine::movieTag};
    const Result<state::Decoded> d = state::Decode(base, print);
    FUZZ_CHECK(d.Ok());
    std::vector<state::Section> sections;
    for (const state::View& v : d.Value().Sections) {
      sections.push_back({v.Tag, std::vector<uint8_t>(v.Data.begin(), v.Data.end())});
      if (v.Tag == tags[what]) sections.back().Data.assign(rest.begin(), rest.end());
    }
    file = state::Encode(print, sections);
  }

  const Result<machine::movie> mv = machine::DecodeMovie(file, print, files);
  if (!mv.Ok()) {
    FUZZ_CHECK(!mv.Error().Text.empty());
  } else if (const machine::movie& m = mv.Value(); m.Header) {
    FUZZ_CHECK(m.Hashes.size() == machine::checkpointsFor(m.Frames.size()));
    for (const machine::assist& a : m.Header->Assists) FUZZ_CHECK(a.From <= a.To && a.To <= m.Frames.size());
  }
  if (mv.Ok() && mv.Value().Frames.size() > maxReplay) return 0;

  machine::certificate c;
  const Result<void> r = machine::Verify(roms, file, c);
  if (!r.Ok()) {
    FUZZ_CHECK(!r.Error().Text.empty());
    FUZZ_CHECK(c.Played == 0 && c.Games.empty());
    return 0;
  }
  FUZZ_CHECK(mv.Ok());
  FUZZ_CHECK(c.Frames == mv.Value().Frames.size());
  FUZZ_CHECK(c.Played <= c.Frames && c.Matched <= c.Hashes);
  switch (c.Result) {
    case machine::Verdict::Verified:
      FUZZ_CHECK(c.Header && c.Matched == c.Hashes && c.Departed == 0 && c.Played == c.Frames);
      break;
    case machine::Verdict::Differs:
      FUZZ_CHECK(c.Header && c.Departed > 0 && c.Departed == c.Played && c.LastMatch < c.Departed);
      break;
    case machine::Verdict::Unverified:
      FUZZ_CHECK(!c.Header && c.Hashes == 0 && c.Played == c.Frames);
      break;
  }
  for (const machine::gameSeen& g : c.Games) FUZZ_CHECK(g.From <= g.To && g.To <= c.Played);
  if (what == 0 && rest.empty()) FUZZ_CHECK(c.Result == machine::Verdict::Verified);
  return 0;
}
