// Verifying an hour of play: a movie of 218,182 board frames (3,600 s of the board's
// time) recorded from power-on on the bundled cartridge, replayed, every hash checked.
// The movie (scripted_play.h) is made once, before the timed runs. The whole
// verification is timed, decoding and checks included; the allocations it makes in all
// show that a frame makes none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloc_count.h"
#include "assets/assets.h"
#include "machine/machine.h"
#include "machine/verify.h"
#include "scripted_play.h"

namespace {

using namespace zandik;

constexpr int64_t hourFrames = 218182;

const std::vector<uint8_t>* hourMovie(const assets::ROMs& roms) {
  static std::vector<uint8_t> movie;
  if (movie.empty()) movie = machine::bench::ScriptedMovie(roms, hourFrames, "bench_verify");
  return movie.empty() ? nullptr : &movie;
}

void BM_VerifyHour(benchmark::State& state) {
  auto roms = assets::Load({ZANDIK_BINARY_DIR "/cartridge/zandik.zip"});
  if (!roms) {
    state.SkipWithError(("no cartridge: " + roms.Error().Text).c_str());
    return;
  }
  const std::vector<uint8_t>* movie = hourMovie(roms.Value());
  if (movie == nullptr) {
    state.SkipWithError("the movie could not be recorded");
    return;
  }
  machine::certificate c;
  int64_t allocs = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load();
    const Result<void> r = machine::Verify(roms.Value(), *movie, c);
    allocs = allocations.load() - before;
    if (!r.Ok() || c.Result != machine::Verdict::Verified || c.Played != hourFrames) {
      state.SkipWithError(("the hour did not verify: " + (r.Ok() ? std::string("a difference") : r.Error().Text)).c_str());
      return;
    }
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * hourFrames), benchmark::Counter::kIsRate);
  state.counters["games"] = static_cast<double>(c.Games.size());
  state.counters["allocations"] = static_cast<double>(allocs);
}
BENCHMARK(BM_VerifyHour)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
