// Machine snapshots: the cost of saving and restoring a board's state, as a bare
// section and as a whole file (with its SHA-256 checksum), and their sizes. A board
// frame takes a few hundred microseconds; a snapshot should be a small part of that.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/board.h"
#include "board/state.h"
#include "busy_programs.h"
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

}  // namespace

BENCHMARK_MAIN();
