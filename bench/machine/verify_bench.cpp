// Verifying an hour of play: a movie of 218,182 board frames (3,600 s of the board's
// time) recorded from power-on on the bundled cartridge, replayed, every hash checked.
// The movie is made once, before the timed runs, by the same machine playing a scripted
// game again and again: a coin, a start, walking up and down and firing until the game
// is over, then the next. The whole verification is timed, decoding and checks
// included; the allocations it makes in all show that a frame makes none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloc_count.h"
#include "assets/assets.h"
#include "machine/machine.h"
#include "machine/verify.h"

namespace {

using namespace zandik;

constexpr int64_t hourFrames = 218182;

// The controls of frame f: a new coin and start every minute (a coin during a game
// only adds a credit), walking in a slow zig-zag and firing a few times a second.
machine::Controls scripted(int64_t f) {
  const int64_t t = f % 3600;
  machine::Controls c;
  c.Coin = t == 20;
  c.Start1 = t >= 80 && t < 84;
  c.Up = (f / 45) % 4 == 0;
  c.Down = (f / 45) % 4 == 2;
  c.Fire = f % 17 < 3;
  return c;
}

const std::vector<uint8_t>* hourMovie(const assets::ROMs& roms) {
  static std::vector<uint8_t> movie;
  if (movie.empty()) {
    machine::Machine m(roms, machine::Options{.Rate = machine::usualRate, .RewindFrames = 0});
    if (!m.StartRecording({.Begins = machine::Start::PowerOn, .Program = "bench_verify"})) return nullptr;
    std::vector<float> samples;
    for (int64_t f = 0; f < hourFrames; ++f) {
      m.Input(scripted(f));
      m.RunFrame(samples);
    }
    movie = m.StopRecording();
  }
  return &movie;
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
