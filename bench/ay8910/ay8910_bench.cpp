// One chip's Tick and Output, the pair the board's sound path runs for each chip
// 223,721.5 times per emulated second. Target: at least 100 million pairs a second.
// The "allocs" counter counts heap allocations made inside the timed loop; it must be 0.
#include "ay8910/ay8910.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_count.h"

namespace zandik::ay8910 {
namespace {

void Set(Chip& c, uint8_t reg, uint8_t value) {
  c.Address(reg);
  c.Write(value);
}

// A chip busy the way game music keeps it: three tones of different periods, noise
// mixed into one channel, one channel following a running triangle envelope.
Chip Busy() {
  Chip c = New();
  Set(c, 0, 0x1C);
  Set(c, 1, 0x01);
  Set(c, 2, 0xFD);
  Set(c, 4, 0x07);
  Set(c, 6, 0x11);
  Set(c, 7, 0xD8);  // tones on A, B, C; noise on C only
  Set(c, 8, 0x0F);
  Set(c, 9, 0x10);
  Set(c, 10, 0x0A);
  Set(c, 11, 0x40);
  Set(c, 13, 0x0E);
  return c;
}

void BM_TickOutput(benchmark::State& state) {
  Chip c = Busy();
  double sum = 0;
  const int64_t before = allocations;
  for (auto _ : state) {
    c.Tick();
    const std::array<double, 3> o = c.Output();
    sum += o[0] + o[1] + o[2];
    benchmark::DoNotOptimize(sum);
  }
  state.counters["allocs"] = static_cast<double>(allocations - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickOutput);

// The same with every generator idle, as after power-on: the cheapest path.
void BM_TickOutputIdle(benchmark::State& state) {
  Chip c = New();
  double sum = 0;
  const int64_t before = allocations;
  for (auto _ : state) {
    c.Tick();
    const std::array<double, 3> o = c.Output();
    sum += o[0] + o[1] + o[2];
    benchmark::DoNotOptimize(sum);
  }
  state.counters["allocs"] = static_cast<double>(allocations - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickOutputIdle);

}  // namespace
}  // namespace zandik::ay8910

BENCHMARK_MAIN();
