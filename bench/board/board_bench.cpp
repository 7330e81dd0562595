// Board frames per second. A board frame is 1/60.606 s of emulated time, so real time
// is about 61 frames a second; the target is 100 times that, 6,000 frames a second,
// with the sound path and a drain per frame as the cabinet does it.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "busy_programs.h"
#include "cartridge_play.h"

namespace {

using namespace zandik;

void BM_RunFrameBusy(benchmark::State& state) {
  auto roms = board::testprog::busyROMs();
  auto b = board::New(*roms);
  b->SetRate(48484);
  std::vector<float> buf;
  for (int i = 0; i < 10; ++i) b->RunFrame();  // past the set-up code
  for (auto _ : state) {
    b->RunFrame();
    b->DrainSamples(buf);
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["x realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * board::linesPerFrame / 16000.0,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunFrameBusy)->Unit(benchmark::kMicrosecond);

// The sound path alone: one frame's worth of chip ticks and samples.
void BM_SoundPathFrame(benchmark::State& state) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = board::New(*roms);
  b->SetRate(48484);
  for (auto& chip : b->AY) {
    const uint8_t regs[][2] = {{0, 0x50}, {2, 0x71}, {4, 0x93}, {6, 7}, {7, 0x30},
                               {8, 0x0F}, {9, 0x10}, {10, 0x0A}, {11, 0x40}, {13, 0x0E}};
    for (auto [r, v] : regs) {
      chip.Address(r);
      chip.Write(v);
    }
  }
  b->Filter = 0x9C6;
  std::vector<float> buf;
  for (auto _ : state) {
    b->snd.pending += 29531;
    b->DrainSamples(buf);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_SoundPathFrame)->Unit(benchmark::kMicrosecond);

// The bundled test cartridge in play: a coin, a start, then the player moving and
// firing, as the cabinet feeds it. Skipped when the cartridge has not been built.
void BM_RunFrameCartridge(benchmark::State& state) {
  auto roms = assets::Load({ZANDIK_BINARY_DIR "/cartridge/zandik.zip"});
  if (!roms) {
    state.SkipWithError(("no cartridge: " + roms.Error().Text).c_str());
    return;
  }
  auto b = board::New(roms.Value());
  board::bench::CartridgePlay play(*b);
  for (auto _ : state) {
    play.Next();
    benchmark::DoNotOptimize(play.Samples().data());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["x realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * board::linesPerFrame / 16000.0,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunFrameCartridge)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
