// The audio ring's two operations, which are all either thread ever does under the
// ring's lock: a write of one update's samples (1,600 values at 48,000 Hz) and a read
// of what a device asks for at a time (70 ms: 13,440 bytes). Each is a copy and must
// stay in the microseconds, far below an update's 16.7 ms, so neither the game loop
// nor the audio thread ever waits noticeably for the other. The contended cases run
// the other side flat out on a second thread; their worst case is reported too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "cabinet/ring.h"

namespace {

using namespace zandik;
using Clock = std::chrono::steady_clock;

constexpr int64_t capacity = 24000;
constexpr size_t updateValues = 1600;
constexpr size_t deviceBytes = 13440;

std::vector<float> oneUpdate() {
  std::vector<float> v(updateValues);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
  return v;
}

void BM_Write(benchmark::State& state) {
  cabinet::ring r(capacity);
  const std::vector<float> v = oneUpdate();
  for (auto _ : state) r.write(v);  // a full ring: every write also drops
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(updateValues));
}
BENCHMARK(BM_Write);

void BM_Read(benchmark::State& state) {
  cabinet::ring r(capacity);
  const std::vector<float> v = oneUpdate();
  std::vector<uint8_t> out(deviceBytes);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 15; ++i) r.write(v);
    state.ResumeTiming();
    benchmark::DoNotOptimize(r.Read(out.data(), out.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(deviceBytes));
}
BENCHMARK(BM_Read);

// One side measured while the other runs without pause on its own thread.
template <bool measureWrite>
void BM_Contended(benchmark::State& state) {
  cabinet::ring r(capacity);
  const std::vector<float> v = oneUpdate();
  std::atomic<bool> stop{false};
  std::thread other([&] {
    std::vector<uint8_t> out(deviceBytes);
    while (!stop) {
      if (measureWrite) {
        r.Read(out.data(), out.size());
      } else {
        r.write(v);
      }
    }
  });
  std::vector<uint8_t> out(deviceBytes);
  Clock::duration worst{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (measureWrite) {
      r.write(v);
    } else {
      benchmark::DoNotOptimize(r.Read(out.data(), out.size()));
    }
    worst = std::max(worst, Clock::now() - t0);
  }
  stop = true;
  other.join();
  state.counters["worst_us"] = std::chrono::duration<double, std::micro>(worst).count();
}
BENCHMARK(BM_Contended<true>)->Name("BM_WriteWhilePlayerReads")->UseRealTime();
BENCHMARK(BM_Contended<false>)->Name("BM_ReadWhileGameWrites")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
