// Input movies on arbitrary bytes, played by the machine.
//
// Input layout: the first byte's bit 0 set makes the target replace the file's last 32
// bytes with the checksum of the others, so that an edited movie passes the checksum
// and the search reaches the section table, the inputs and the starting state's fields.
//
// Seeds (corpus/movie, written by seeds.py) are movies on the zero ROM set: one that
// plays, and ones whose starting state or inputs no recording can hold.
//
// Properties: a refused movie leaves the machine exactly as it was and says why; an
// accepted one plays its frames (up to 30 here) with samples within -1 ... 1 and never
// more of them than the frames' ticks make.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "assets/roms.h"
#include "board/state.h"
#include "fuzz_util.h"
#include "machine/machine.h"
#include "reseal.h"

using namespace zandik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const assets::ROMs roms{};  // NOPs: a frame is quick
  static machine::Machine m(roms, machine::Options{});

  std::vector<uint8_t> file(data + 1, data + size);
  if (data[0] & 1) fuzz::Reseal(file);

  // Each input starts from the machine as the one before left it, with no movie on.
  m.StopPlaying();
  std::vector<uint8_t> before;
  FUZZ_CHECK(m.SaveState(machine::Kind::Whole, before).empty());

  const Result<void> r = m.PlayMovie(file);
  if (!r.Ok()) {
    FUZZ_CHECK(!r.Error().Text.empty());
    std::vector<uint8_t> after;
    FUZZ_CHECK(m.SaveState(machine::Kind::Whole, after).empty());
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(!m.Playing());
    return 0;
  }

  std::vector<float> samples;
  for (int i = 0; i < 30 && m.Playing(); ++i) {
    const board::Board& b = m.Board();
    const size_t waiting = b.snd.out.size();
    m.RunFrame(samples);
    // At most what was waiting and three frames' ticks, as for a state (state_fuzz.cpp).
    FUZZ_CHECK(samples.size() <= waiting + 2 * static_cast<size_t>(3 * board::soundPerFrame / 8 / b.snd.perSamp + 16));
    for (float v : samples) FUZZ_CHECK(std::isfinite(v) && std::abs(v) <= 1.0f);
  }
  return 0;
}
