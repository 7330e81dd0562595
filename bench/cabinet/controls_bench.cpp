// Reading controls.json: a file of many entries, all of them problems (unknown actions
// and an action given again and again), decoded as start-up does. The time per entry
// stays the same from ten thousand entries to three hundred thousand: reading grows
// with the file, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "cabinet/controls.h"

namespace {

using namespace zandik;

std::string manyEntries(int64_t n) {
  std::string text = "{\"keys\": {\"fire\": \"x\"";
  for (int64_t i = 0; i < n; ++i) {
    text += i % 2 ? ", \"fire\": \"c\"" : ", \"a" + std::to_string(i) + "\": \"c\"";
  }
  return text + "}}";
}

void BM_DecodeControls(benchmark::State& state) {
  const std::string text = manyEntries(state.range(0));
  for (auto _ : state) {
    cabinet::controlsRead r = cabinet::decodeControls(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeControls)->Arg(10000)->Arg(80000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
