// The machine state reader on arbitrary bytes.
//
// Input layout: the first byte picks the form. Bit 0 set: the rest is a board section,
// framed here with a correct header and checksum. Bit 0 clear: the rest is a whole
// state file, whose last 32 bytes are replaced by the checksum of the others when bit 1
// is set. Either way the search reaches the header's and the fields' checks instead of
// stopping at the checksum.
//
// Seeds (corpus/state, written by seeds.py) are states of a board on the same zero ROM
// set, as files and as bare sections, and states no play can reach: filter states at
// full-scale noise, a sample position far beyond one step, padding and counters out of
// range, a latch that disagrees with what it drives.
//
// Properties: a refused state leaves the board exactly as it was; an accepted one
// saves back to a file that loads into a second board and saves again to the same
// bytes, and the board then runs a frame to its end (a hang is a -timeout finding)
// with samples within -1 ... 1, and no more of them than the frame's ticks make.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "assets/roms.h"
#include "board/board.h"
#include "board/state.h"
#include "fuzz_util.h"
#include "reseal.h"
#include "state/state.h"

using namespace zandik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A ROM set of zeros: both processors run NOPs, so a frame is quick.
  static const assets::ROMs roms{};
  static const state::Digest fp = state::Fingerprint(roms);
  static auto b = board::New(roms);
  static auto other = board::New(roms);

  const std::span<const uint8_t> rest(data + 1, size - 1);
  std::vector<uint8_t> file;
  if (data[0] & 1) {
    const state::Section s{board::stateTag, std::vector<uint8_t>(rest.begin(), rest.end())};
    file = state::Encode(fp, std::span(&s, 1));
  } else {
    file.assign(rest.begin(), rest.end());
    if (data[0] & 2) fuzz::Reseal(file);
  }

  b->PowerOn();
  b->Frames = 0;
  std::vector<uint8_t> before;
  FUZZ_CHECK(board::SaveState(*b, before).empty());

  const Result<void> r = board::Restore(*b, fp, file);
  if (!r.Ok()) {
    FUZZ_CHECK(!r.Error().Text.empty());
    std::vector<uint8_t> after;
    FUZZ_CHECK(board::SaveState(*b, after).empty());
    FUZZ_CHECK(after == before);
    return 0;
  }

  std::vector<uint8_t> saved, again;
  FUZZ_CHECK(board::Snapshot(*b, fp, saved).empty());
  FUZZ_CHECK(board::Restore(*other, fp, saved).Ok());
  FUZZ_CHECK(board::Snapshot(*other, fp, again).empty());
  FUZZ_CHECK(saved == again);

  // A frame after a load gives what was waiting and the samples of at most three
  // frames' ticks (the processors may stand up to two frames apart): never a burst.
  const size_t waiting = b->snd.out.size();
  b->RunFrame();
  const std::vector<float> samples = b->DrainSamples();
  FUZZ_CHECK(samples.size() <= waiting + 2 * static_cast<size_t>(3 * board::soundPerFrame / 8 / b->snd.perSamp + 16));
  for (float v : samples) FUZZ_CHECK(std::isfinite(v) && std::abs(v) <= 1.0f);
  return 0;
}
