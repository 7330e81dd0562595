// The pictures every front end shows, against the same pictures composed step by step
// from the board's sideways frame (the test references): the upright drawing must not
// change a pixel.
#include "present/present.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../support/landscape.h"
#include "../support/noise_board.h"
#include "../support/sideways.h"
#include "stats/panels.h"

namespace zandik::present {
namespace {

// Pseudo-random graphics and video memory: ROMs and colour PROMs of noise, every
// sprite entry somewhere, some across the column wrap and the top and bottom edges.
struct Scene : testing::NoiseBoard {
  explicit Scene(uint32_t seed) : NoiseBoard(seed) {
    // The score rows repeat one tile, as score art does, so each piece has a clear key.
    for (int r = 0; r < 32; r++)
      for (int c : {0, 1, 30, 31})
        if (Next() % 4 != 0) b->VideoRAM[32 * r + c] = 0x20, b->ColorRAM[32 * r + c] = 0x03;
  }
};

// The landscape canvas put together the long way: both layers rendered sideways,
// turned upright whole, then composed.
image::RGBA stepByStep(const Scene& sc, const stats::Tracker* panels) {
  const image::RGBA up = testing::Rotate(testing::Render(*sc.b, *sc.gfx, true));
  const image::RGBA hud = testing::Rotate(testing::Render(*sc.b, *sc.gfx, false));
  image::RGBA land(LandscapeW, LandscapeH);
  testing::Landscape(land, up, hud);
  if (panels != nullptr) stats::DrawPanels(land, *panels);
  return land;
}

image::RGBA junkFilled(int w, int h) {
  image::RGBA img(w, h);
  for (size_t i = 0; i < img.Pix.size(); i++) img.Pix[i] = static_cast<uint8_t>(i * 7 + 3);
  return img;
}

TEST(Present, PicturesMatchTheStepByStepComposition) {
  stats::Tracker tr;
  tr.Active = true;
  tr.Game = {0, 123, 45, 0, 0};
  tr.Life = {7, 4567, 1234, 98765, 377};
  tr.WolvesLeft = 12;
  for (uint32_t seed : {1u, 2u, 99u, 4242u}) {
    Scene sc(seed);
    const stats::Tracker* const choices[] = {nullptr, &tr};
    for (const stats::Tracker* panels : choices) {
      // The working pictures hold leftovers of other frames.
      image::RGBA hud = junkFilled(ClassicW, ClassicH), land = junkFilled(LandscapeW, LandscapeH);
      Landscape(*sc.b, *sc.gfx, hud, land, panels);
      const image::RGBA want = stepByStep(sc, panels);
      ASSERT_EQ(land.Rect, want.Rect);
      for (int y = 0; y < LandscapeH; y++)
        for (int x = 0; x < LandscapeW; x++)
          ASSERT_EQ(land.At(x, y), want.At(x, y)) << "seed " << seed << " panels " << (panels != nullptr)
                                                  << " at " << x << "," << y;
    }
    const image::RGBA want = testing::Rotate(testing::Render(*sc.b, *sc.gfx, true));
    image::RGBA up = junkFilled(ClassicW, ClassicH);
    Classic(*sc.b, *sc.gfx, up);
    EXPECT_EQ(up.Pix, want.Pix) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zandik::present
