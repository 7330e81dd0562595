// Draw cost of the landscape view: two renders, two rotations and the composition, each
// stage on its own, and the upright drawing every front end uses (BM_PresentLandscape),
// over a busy frame (every tile cell set, all 24 sprites on screen). Target: at
// least 2,000 complete draws a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../../tests/support/noise_board.h"
#include "board/board.h"
#include "board/gfx.h"
#include "board/video.h"
#include "present/present.h"
#include "video/video.h"

namespace {

using namespace zandik;

struct Scene : testing::NoiseBoard {
  image::RGBA raw{256, 224}, up{224, 256}, hud{224, 256}, land{video::CanvasW, video::CanvasH};

  Scene() : NoiseBoard(1) {
    for (int k = 8; k < 32; k++) b->SpriteRAM[1][2 * k + 1] = static_cast<uint8_t>(16 + (k - 8) * 8);  // every row on screen
  }
};

void BM_LandscapeDraw(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) {
    sc.b->Render(*sc.gfx, sc.raw);
    board::Rotate(sc.raw, sc.up);
    sc.b->RenderHUD(*sc.gfx, sc.raw);
    board::Rotate(sc.raw, sc.hud);
    video::Landscape(sc.land, sc.up, sc.hud);
    benchmark::DoNotOptimize(sc.land.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LandscapeDraw);

void BM_Render(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) {
    sc.b->Render(*sc.gfx, sc.raw);
    benchmark::DoNotOptimize(sc.raw.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Render);

void BM_RenderHUD(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) {
    sc.b->RenderHUD(*sc.gfx, sc.raw);
    benchmark::DoNotOptimize(sc.raw.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderHUD);

void BM_Rotate(benchmark::State& state) {
  Scene sc;
  sc.b->Render(*sc.gfx, sc.raw);
  for (auto _ : state) {
    board::Rotate(sc.raw, sc.up);
    benchmark::DoNotOptimize(sc.up.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rotate);

void BM_Landscape(benchmark::State& state) {
  Scene sc;
  sc.b->Render(*sc.gfx, sc.raw);
  board::Rotate(sc.raw, sc.up);
  sc.b->RenderHUD(*sc.gfx, sc.raw);
  board::Rotate(sc.raw, sc.hud);
  for (auto _ : state) {
    video::Landscape(sc.land, sc.up, sc.hud);
    benchmark::DoNotOptimize(sc.land.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Landscape);

// The landscape canvas as every front end draws it: the picture straight into its place,
// the score rows, the columns.
void BM_PresentLandscape(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) {
    present::Landscape(*sc.b, *sc.gfx, sc.hud, sc.land, nullptr);
    benchmark::DoNotOptimize(sc.land.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentLandscape);

// The six colour-keyed score pieces alone, counting included.
void BM_ScorePieces(benchmark::State& state) {
  Scene sc;
  sc.b->RenderHUD(*sc.gfx, sc.raw);
  board::Rotate(sc.raw, sc.hud);
  for (auto _ : state) {
    for (const video::Piece& p : video::Pieces)
      video::keyBlit(sc.land, sc.hud, p.X, p.Y, p.W, p.H, p.DX, p.DY, p.Lo, p.Hi);
    benchmark::DoNotOptimize(sc.land.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScorePieces);

}  // namespace

BENCHMARK_MAIN();
