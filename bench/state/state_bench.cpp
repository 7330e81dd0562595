// Machine snapshots: the cost of saving and restoring a board's state, as a bare
// section and as a whole file (with its SHA-256 checksum), and their sizes. A board
// frame takes a few hundred microseconds; a snapshot should be a small part of that.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "alloc_count.h"
#include "assets/assets.h"
#include "board/board.h"
#include "board/state.h"
#include "busy_programs.h"
#include "machine/rewind.h"
#include "machine/runahead.h"
#include "state/state.h"

namespace {

using namespace zandik;

std::unique_ptr<board::Board> busy() {
  auto roms = board::testprog::busyROMs();
  auto b = board::New(*roms);
  for (int i = 0; i < 30; ++i) {
    b->RunFrame();
    b->DrainSamples();
  }
  return b;
}

void BM_SaveSection(benchmark::State& state) {
  auto b = busy();
  std::vector<uint8_t> out;
  out.reserve(board::StateSize());
  for (auto _ : state) {
    out.clear();
    board::SaveState(*b, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_SaveSection)->Unit(benchmark::kMicrosecond);

void BM_LoadSectionTrusted(benchmark::State& state) {
  auto b = busy();
  std::vector<uint8_t> out;
  board::SaveState(*b, out);
  for (auto _ : state) benchmark::DoNotOptimize(board::LoadTrusted(*b, out));
}
BENCHMARK(BM_LoadSectionTrusted)->Unit(benchmark::kMicrosecond);

void BM_SnapshotFile(benchmark::State& state) {
  auto b = busy();
  const state::Digest fp = state::Fingerprint(b->ROM);
  std::vector<uint8_t> file;
  for (auto _ : state) {
    board::Snapshot(*b, fp, file);
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_SnapshotFile)->Unit(benchmark::kMicrosecond);

// Checksum, framing, the scratch board's full check, then the load.
void BM_RestoreFile(benchmark::State& state) {
  auto b = busy();
  const state::Digest fp = state::Fingerprint(b->ROM);
  std::vector<uint8_t> file;
  board::Snapshot(*b, fp, file);
  for (auto _ : state) benchmark::DoNotOptimize(board::Restore(*b, fp, file).Ok());
}
BENCHMARK(BM_RestoreFile)->Unit(benchmark::kMicrosecond);

void BM_Fingerprint(benchmark::State& state) {
  auto b = busy();
  for (auto _ : state) benchmark::DoNotOptimize(state::Fingerprint(b->ROM));
}
BENCHMARK(BM_Fingerprint)->Unit(benchmark::kMicrosecond);

// The cartridge in play: attract mode, a coin, a start, then a player who moves and
// fires at random, with a new coin and start every 20 seconds for the games after a
// game over.
struct cartridgePlay {
  cartridgePlay() {
    auto r = assets::Load({std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip"});
    if (r.Ok()) b = board::New(r.Value());
  }
  void frame() {
    const int phase = static_cast<int>(n % 1200);
    if (n % 9 == 0) {
      const uint32_t x = rng();
      held = (x & 3) == 0 ? 0xFB : (x & 3) == 1 ? 0xF7 : 0xFF;
      if (x & 4) held &= 0xEF;
    }
    b->In0 = phase >= 60 && phase < 64 ? 0xFE : phase >= 120 && phase < 123 ? 0xF7 : 0xFF;
    b->In1 = b->In2 = held;
    b->RunFrame();
    b->DrainSamples(buf);
    ++n;
  }
  std::unique_ptr<board::Board> b;
  std::vector<float> buf;
  std::mt19937 rng{7};
  uint8_t held = 0xFF;
  int64_t n = 0;
};

// One update of play without history, to compare the capture's cost with.
void BM_CartridgeFrame(benchmark::State& state) {
  cartridgePlay play;
  if (!play.b) return state.SkipWithError("no cartridge built");
  for (auto _ : state) play.frame();
}
BENCHMARK(BM_CartridgeFrame)->Unit(benchmark::kMicrosecond);

// One update of play and its capture into the rewind history; after a warm-up of a
// minute, so the ring holds plenty.
void BM_CartridgeFrameWithRewind(benchmark::State& state) {
  cartridgePlay play;
  if (!play.b) return state.SkipWithError("no cartridge built");
  machine::rewinder history;
  for (int i = 0; i < 3600; ++i) {
    play.frame();
    history.capture(*play.b);
  }
  for (auto _ : state) {
    play.frame();
    history.capture(*play.b);
  }
}
BENCHMARK(BM_CartridgeFrameWithRewind)->Unit(benchmark::kMicrosecond);

// The capture alone.
void BM_RewindCapture(benchmark::State& state) {
  cartridgePlay play;
  if (!play.b) return state.SkipWithError("no cartridge built");
  machine::rewinder history;
  for (int i = 0; i < 600; ++i) {
    play.frame();
    history.capture(*play.b);
  }
  for (auto _ : state) {
    history.capture(*play.b);
    state.PauseTiming();
    play.frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RewindCapture)->Unit(benchmark::kMicrosecond);

// History bytes for ten minutes of play (36,000 updates), reported per minute; the
// budget is 64 MB for the ten.
void BM_RewindMemoryTenMinutes(benchmark::State& state) {
  for (auto _ : state) {
    cartridgePlay play;
    if (!play.b) return state.SkipWithError("no cartridge built");
    machine::rewinder history;
    for (int i = 0; i < 36000; ++i) {
      play.frame();
      history.capture(*play.b);
    }
    state.counters["MB"] = static_cast<double>(history.bytes()) / (1 << 20);
    state.counters["KB/minute"] = static_cast<double>(history.bytes()) / 1024 / 10;
    state.counters["frames kept"] = static_cast<double>(history.frames());
  }
}
BENCHMARK(BM_RewindMemoryTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

// Run-ahead's snapshot of the board in play, taken and put back: the pair every
// run-ahead update adds to its frames.
void BM_RunAheadSnapshot(benchmark::State& state) {
  cartridgePlay play;
  if (!play.b) return state.SkipWithError("no cartridge built");
  for (int i = 0; i < 600; ++i) play.frame();
  machine::boardSnapshot snap;
  const int64_t before = allocations.load();
  for (auto _ : state) {
    if (!snap.Take(*play.b)) return state.SkipWithError("the snapshot was refused");
    snap.Put(*play.b);
  }
  state.counters["allocs/iter"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RunAheadSnapshot)->Unit(benchmark::kMicrosecond);

// A step back.
void BM_RewindBack(benchmark::State& state) {
  cartridgePlay play;
  if (!play.b) return state.SkipWithError("no cartridge built");
  machine::rewinder history;
  for (auto _ : state) {
    state.PauseTiming();
    if (history.frames() == 0) {
      for (int i = 0; i < 2000; ++i) {
        play.frame();
        history.capture(*play.b);
      }
    }
    state.ResumeTiming();
    history.back(*play.b);
  }
}
BENCHMARK(BM_RewindBack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
