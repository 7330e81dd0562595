// Cost of the editor's drawing, which runs every displayed frame while the editor
// is open, and of the font the statistics panels use. Target: a whole editor frame
// well under a millisecond (a sixtieth of a second is the frame budget), and no
// heap allocation per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "board/dips.h"
#include "dipui/dipui.h"

// Counted by the replacement operator new in alloc_count.cpp.
#include "alloc_count.h"

namespace zandik::dipui {
namespace {

void BM_DrawEditor(benchmark::State& state) {
  uint8_t dsw[2] = {0xFF, 0x7B};
  Screen sc = New(board::Dips, [&](int i) { return dsw[i]; }, [&](int i, uint8_t v) { dsw[i] = v; });
  dsw[1] = 0x68;  // pending, with a warning value
  sc.Focus = 18;
  image::RGBA img(384, 216);
  sc.Draw(img);
  const int64_t before = allocations.load();
  for (auto _ : state) {
    sc.Draw(img);
    benchmark::DoNotOptimize(img.Pix.data());
    ++sc.Frames;
  }
  state.counters["allocs/frame"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawEditor);

void BM_DrawButton(benchmark::State& state) {
  uint8_t dsw[2] = {0xFF, 0x7B};
  Screen sc = New(board::Dips, [&](int i) { return dsw[i]; }, [&](int i, uint8_t v) { dsw[i] = v; });
  image::RGBA img(398, 224);
  for (auto _ : state) {
    sc.DrawButton(img, {3, 205, 80, 16}, true, false);
    benchmark::DoNotOptimize(img.Pix.data());
  }
}
BENCHMARK(BM_DrawButton);

void BM_DrawTextLine(benchmark::State& state) {
  image::RGBA img(398, 224);
  const image::Color c{255, 255, 255, 255};
  for (auto _ : state) {
    DrawText(img, 5, 44, "ACCURACY         66.7%", c, 1);
    benchmark::DoNotOptimize(img.Pix.data());
  }
}
BENCHMARK(BM_DrawTextLine);

}  // namespace
}  // namespace zandik::dipui

BENCHMARK_MAIN();
