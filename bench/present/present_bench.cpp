// Draw cost of the pictures every front end shows, over a busy frame (every tile cell
// set, all 24 sprites on screen): the landscape canvas (BM_PresentLandscape), the
// classic picture, and the six colour-keyed score pieces alone. Target: at least 2,000
// landscape draws a second.
#include <benchmark/benchmark.h>

#include "../../tests/support/noise_board.h"
#include "board/board.h"
#include "present/columns.h"
#include "present/present.h"

namespace {

using namespace zandik;

struct Scene : testing::NoiseBoard {
  image::RGBA up{present::ClassicW, present::ClassicH}, hud{present::ClassicW, present::ClassicH};
  image::RGBA land{present::LandscapeW, present::LandscapeH};

  Scene() : NoiseBoard(1) {
    for (int k = 8; k < 32; k++) b->SpriteRAM[1][2 * k + 1] = static_cast<uint8_t>(16 + (k - 8) * 8);  // every row on screen
  }
};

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

void BM_PresentClassic(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) {
    present::Classic(*sc.b, *sc.gfx, sc.up);
    benchmark::DoNotOptimize(sc.up.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentClassic);

// The six colour-keyed score pieces alone, counting included.
void BM_ScorePieces(benchmark::State& state) {
  Scene sc;
  sc.b->RenderUpright(*sc.gfx, sc.hud, 0, 0, 0, present::ClassicH, false);
  for (auto _ : state) {
    for (const present::Piece& p : present::Pieces)
      present::keyBlit(sc.land, sc.hud, p.X, p.Y, p.W, p.H, p.DX, p.DY, p.Lo, p.Hi);
    benchmark::DoNotOptimize(sc.land.Pix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScorePieces);

}  // namespace

BENCHMARK_MAIN();
