// Costs of the platform layer's CPU paths: the scripted platform's software
// nearest-neighbour draw (what every cabinet test pays per drawn frame) and
// the per-update input snapshot. Target: a landscape canvas presented at
// 3x in a 1194 x 672 screen well under 10 ms, so that a test drawing a few
// hundred frames stays within a second or two.
#include <benchmark/benchmark.h>

#include "platform/fake.h"
#include "platform/input.h"

namespace zandik::platform {
namespace {

void BM_DrawScaledLandscapeAt3x(benchmark::State& state) {
  image::RGBA canvas(398, 224);
  for (size_t i = 0; i < canvas.Pix.size(); i++) canvas.Pix[i] = static_cast<uint8_t>(i * 7);
  image::RGBA screen(1194, 672);
  for (auto _ : state) {
    DrawScaled(screen, canvas, {3, 3, 0, 0});
    benchmark::DoNotOptimize(screen.Pix.data());
  }
  state.SetItemsProcessed(state.iterations() * 1194 * 672);
}
BENCHMARK(BM_DrawScaledLandscapeAt3x)->Unit(benchmark::kMillisecond);

void BM_InputAdvance(benchmark::State& state) {
  InputState in;
  int n = 0;
  for (auto _ : state) {
    if ((n++ & 7) == 0) in.KeyDown(Key::Space);
    if ((n & 7) == 4) in.KeyUp(Key::Space);
    in.Advance();
    benchmark::DoNotOptimize(in.KeyDuration(Key::Space));
  }
}
BENCHMARK(BM_InputAdvance);

}  // namespace
}  // namespace zandik::platform

BENCHMARK_MAIN();
