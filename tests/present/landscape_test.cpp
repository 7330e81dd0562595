// The landscape view's columns (keyed score pieces, dividers), and the step-by-step
// composition the tests hold the front ends' canvas against.
#include "present/columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>

#include "../support/color_print.h"
#include "../support/landscape.h"
#include "dipui/font.h"
#include "image/png.h"

namespace zandik::present {
namespace {

using image::Color;
using image::RGBA;
using testing::Blit;
using testing::frame;

constexpr Color black = Background;
constexpr Color junk{9, 9, 9, 9};

RGBA filled(int w, int h, Color c) {
  RGBA img(w, h);
  dipui::Fill(img, {0, 0, w, h}, c);
  return img;
}

// Every pixel a different opaque colour that names its own coordinates.
RGBA coordinates(int w, int h, uint8_t tag) {
  RGBA img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.Set(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), tag, 255});
  return img;
}

// Keeps a picture of a failing composition next to the build for a look.
void saveOnFailure(const RGBA& img, const std::string& name) {
  if (::testing::Test::HasFailure()) {
    image::WritePNG(std::string(ZANDIK_BINARY_DIR) + "/" + name + ".png", img);
  }
}

TEST(Blit, CopiesExactlyAndClips) {
  const RGBA src = coordinates(8, 8, 0);
  struct Case {
    int sx, sy, w, h, dx, dy;
  } cases[] = {
      {0, 0, 8, 8, 0, 0}, {2, 3, 3, 2, 1, 1}, {6, 6, 4, 4, 0, 0},    // source overhang
      {0, 0, 4, 4, -2, -1}, {0, 0, 8, 8, 4, 5}, {-3, -3, 5, 5, 0, 0}, // destination and source before origin
  };
  for (const Case& c : cases) {
    RGBA dst = filled(6, 6, junk);
    Blit(dst, src, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 6; x++) {
        int px = x - c.dx + c.sx, py = y - c.dy + c.sy;
        bool in = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h && src.In(px, py);
        EXPECT_EQ(dst.At(x, y), in ? src.At(px, py) : junk) << "case " << c.sx << "," << c.sy << " at " << x << "," << y;
      }
  }
}

TEST(Blit, KeepsAlphaAsItIs) {
  RGBA src = filled(2, 1, {10, 20, 30, 0});
  src.Set(1, 0, {10, 20, 30, 128});
  RGBA dst = filled(2, 1, {200, 200, 200, 255});
  Blit(dst, src, 0, 0, 2, 1, 0, 0);
  EXPECT_EQ(dst.At(0, 0), (Color{10, 20, 30, 0}));
  EXPECT_EQ(dst.At(1, 0), (Color{10, 20, 30, 128}));
}

TEST(Blit, MovesABlockWithinOneImage) {
  for (auto [dx, dy] : {std::pair{1, 2}, {-1, -2}, {2, 0}, {0, -1}}) {
    RGBA img = coordinates(8, 8, 0);
    const RGBA before = img;
    Blit(img, img, 2, 2, 4, 4, 2 + dx, 2 + dy);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        EXPECT_EQ(img.At(2 + dx + x, 2 + dy + y), before.At(2 + x, 2 + y)) << dx << "," << dy << " at " << x << "," << y;
  }
}

TEST(Clipping, ExtremeCoordinatesDrawNothing) {
  constexpr int big = 2147483647, small = -2147483647 - 1;
  RGBA img = filled(4, 4, junk);
  const RGBA src = filled(4, 4, {1, 1, 1, 255});
  dipui::Fill(img, {big, big, big, big}, {1, 1, 1, 1});
  dipui::Fill(img, {small, small, 2, 2}, {1, 1, 1, 1});
  Blit(img, src, 0, 0, big, big, big, small);
  Blit(img, src, small, small, big, big, 0, 0);
  keyBlit(img, src, 0, 0, 4, 4, big, 0, small, big);
  keyBlit(img, src, big, big, big, big, 0, 0, 0, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(img.At(x, y), junk);
}

TEST(KeyBlit, MostFrequentColourBecomesBlack) {
  constexpr Color bg{40, 50, 60, 255}, ink{255, 255, 0, 255};
  RGBA src = filled(6, 2, bg);
  src.Set(1, 0, ink);
  src.Set(4, 1, {ink.R, ink.G, ink.B, 7});  // copied with its own alpha
  RGBA dst = filled(10, 4, junk);
  EXPECT_EQ(keyBlit(dst, src, 0, 0, 6, 2, 2, 1, 0, 10), bg);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 10; x++) {
      Color want = junk;
      if (x >= 2 && x < 8 && y >= 1 && y < 3) want = src.At(x - 2, y - 1) == bg ? black : src.At(x - 2, y - 1);
      EXPECT_EQ(dst.At(x, y), want) << x << "," << y;
    }
}

TEST(KeyBlit, SingleColourPieceIsAllBlack) {
  RGBA src = filled(5, 3, {200, 10, 10, 255});
  RGBA dst = filled(5, 3, junk);
  keyBlit(dst, src, 0, 0, 5, 3, 0, 0, 0, 5);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(dst.At(x, y), black);
}

TEST(KeyBlit, KeyComparesAlphaToo) {
  // Same RGB, different alpha: two colours. The transparent one is more frequent.
  constexpr Color clear{5, 5, 5, 0}, solid{5, 5, 5, 255};
  RGBA src = filled(4, 1, clear);
  src.Set(0, 0, solid);
  RGBA dst = filled(4, 1, junk);
  EXPECT_EQ(keyBlit(dst, src, 0, 0, 4, 1, 0, 0, 0, 4), clear);
  EXPECT_EQ(dst.At(0, 0), solid);
  for (int x = 1; x < 4; x++) EXPECT_EQ(dst.At(x, 0), black);
}

TEST(KeyBlit, TiesGoToTheFirstColourInRowOrder) {
  constexpr Color a{1, 0, 0, 255}, b{2, 0, 0, 255};
  RGBA src(2, 2);
  src.Set(0, 0, b), src.Set(1, 0, a), src.Set(0, 1, a), src.Set(1, 1, b);
  RGBA dst = filled(2, 2, junk);
  EXPECT_EQ(keyBlit(dst, src, 0, 0, 2, 2, 0, 0, 0, 2), b);
  EXPECT_EQ(dst.At(0, 0), black);
  EXPECT_EQ(dst.At(1, 0), a);
}

TEST(KeyBlit, ColumnRangeHidesColumnsButNotTheCount) {
  // Left half is mostly red, right half all green: green wins over the whole block
  // even though only the left half is drawn.
  constexpr Color red{255, 0, 0, 255}, green{0, 255, 0, 255};
  RGBA src = filled(8, 2, green);
  dipui::Fill(src, {0, 0, 3, 2}, red);
  RGBA dst = filled(12, 2, junk);
  EXPECT_EQ(keyBlit(dst, src, 0, 0, 8, 2, 2, 0, 3, 7), green);
  for (int x = 0; x < 12; x++) {
    Color want = junk;
    if (x >= 3 && x < 7) want = x < 5 ? red : black;
    EXPECT_EQ(dst.At(x, 0), want) << x;
  }
}

TEST(KeyBlit, ManyDistinctColoursAndBigBlocks) {
  // More distinct colours than the piece-sized table holds.
  RGBA src(300, 40);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 300; x++) src.Set(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y), 255});
  dipui::Fill(src, {100, 10, 3, 1}, {7, 7, 7, 255});
  dipui::Fill(src, {200, 20, 2, 1}, {8, 8, 8, 255});
  RGBA dst = filled(300, 40, junk);
  EXPECT_EQ(keyBlit(dst, src, 0, 0, 300, 40, 0, 0, 0, 300), (Color{7, 7, 7, 255}));
  EXPECT_EQ(dst.At(101, 10), black);
  EXPECT_EQ(dst.At(200, 20), (Color{8, 8, 8, 255}));
  EXPECT_EQ(dst.At(299, 39), src.At(299, 39));
}

TEST(KeyBlit, KeyIsTheFirstOfTheMostFrequentForAnyNumberOfColours) {
  // Blocks of 1 to 40 distinct colours in pseudo-random runs, against a plain count.
  uint32_t s = 5;
  auto next = [&] { return s = s * 1103515245 + 12345, s >> 16; };
  for (int colours : {1, 2, 3, 31, 32, 33, 40}) {
    for (int round = 0; round < 20; round++) {
      RGBA src(37, 9);
      for (int y = 0; y < 9; y++)
        for (int x = 0; x < 37;) {
          const uint8_t c = static_cast<uint8_t>(next() % colours);
          for (int n = 1 + static_cast<int>(next() % 4); n > 0 && x < 37; n--, x++) src.Set(x, y, {c, 0, 0, 255});
        }
      std::map<uint8_t, int> count;
      for (int y = 0; y < 9; y++)
        for (int x = 0; x < 37; x++) count[src.At(x, y).R]++;
      int most = 0;
      for (auto [c, n] : count) most = std::max(most, n);
      Color want{};
      for (int y = 0, found = 0; y < 9 && !found; y++)
        for (int x = 0; x < 37 && !found; x++)
          if (count[src.At(x, y).R] == most) want = src.At(x, y), found = 1;
      RGBA dst(37, 9);
      ASSERT_EQ(keyBlit(dst, src, 0, 0, 37, 9, 0, 0, 0, 37), want) << colours << " colours, round " << round;
    }
  }
}

TEST(KeyBlit, BlockOutsideTheSourceDrawsNothing) {
  RGBA src = filled(4, 4, {1, 1, 1, 255});
  RGBA dst = filled(4, 4, junk);
  EXPECT_EQ(keyBlit(dst, src, 10, 0, 4, 4, 0, 0, 0, 4), Color{});
  EXPECT_EQ(keyBlit(dst, src, 0, 0, 4, 4, 0, 0, 3, 3), (Color{1, 1, 1, 255}));
  keyBlit(dst, src, 0, 0, 4, 4, -10, 50, 0, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(dst.At(x, y), junk);
}

TEST(Frame, BackgroundShowsWherePictureIsMissing) {
  // A picture too short for the middle: below its last row the background shows.
  const RGBA up = coordinates(224, 100, 1);
  RGBA canvas = filled(LandscapeW, LandscapeH, junk);
  frame(canvas, up);
  EXPECT_EQ(canvas.At(87, 0), up.At(0, 16));
  EXPECT_EQ(canvas.At(310, 83), up.At(223, 99));
  EXPECT_EQ(canvas.At(87, 84), black);
  EXPECT_EQ(canvas.At(200, 223), black);
  EXPECT_EQ(canvas.At(0, 0), black);
  EXPECT_EQ(canvas.At(397, 223), black);
}

class LandscapeTest : public ::testing::Test {
 protected:
  RGBA up = coordinates(224, 256, 1);
  RGBA hud = coordinates(224, 256, 2);
  RGBA canvas = filled(LandscapeW, LandscapeH, junk);
  void SetUp() override { testing::Landscape(canvas, up, hud); }
  void TearDown() override { saveOnFailure(canvas, "landscape_failure"); }
};

TEST_F(LandscapeTest, PictureShowsUprightRows16To239BetweenDividers) {
  for (int y = 0; y < 224; y++) {
    EXPECT_EQ(canvas.At(86, y), DividerColor);
    EXPECT_EQ(canvas.At(311, y), DividerColor);
    for (int x = 0; x < 224; x++) ASSERT_EQ(canvas.At(87 + x, y), up.At(x, y + 16)) << x << "," << y;
  }
}

TEST_F(LandscapeTest, EveryPixelIsDrawn) {
  for (int y = 0; y < LandscapeH; y++)
    for (int x = 0; x < LandscapeW; x++) ASSERT_NE(canvas.At(x, y), junk) << x << "," << y;
}

TEST_F(LandscapeTest, ScorePiecesLandInTheirColumns) {
  // Every hud colour is unique, so each piece's key is its own top-left pixel.
  auto piece = [&](int cx, int cy) { return canvas.At(cx, cy); };
  EXPECT_EQ(piece(0, 4), black);                 // piece 1 key
  EXPECT_EQ(piece(1, 4), hud.At(1, 0));
  EXPECT_EQ(piece(71, 19), hud.At(71, 15));
  EXPECT_EQ(piece(72, 4), black);                 // beyond piece 1: background
  EXPECT_EQ(piece(6, 192), black);                // piece 2 key
  EXPECT_EQ(piece(61, 199), hud.At(143, 255));
  EXPECT_EQ(piece(314, 4), black);                // piece 3 key
  EXPECT_EQ(piece(393, 19), hud.At(151, 15));
  // Piece 4: only source columns 159-223 reach canvas 312-376.
  EXPECT_EQ(piece(312, 24), hud.At(159, 0));
  EXPECT_EQ(piece(376, 39), hud.At(223, 15));
  EXPECT_EQ(piece(377, 30), black);
  // Piece 5: source columns 0-85 at canvas 312-397; its key pixel is drawn black.
  EXPECT_EQ(piece(312, 190), black);
  EXPECT_EQ(piece(313, 190), hud.At(1, 248));
  EXPECT_EQ(piece(397, 197), hud.At(85, 255));
  EXPECT_EQ(piece(314, 204), black);              // piece 6 key
  EXPECT_EQ(piece(393, 211), hud.At(223, 255));
  EXPECT_EQ(piece(40, 100), black);               // plain column background
  EXPECT_EQ(piece(350, 100), black);
}

TEST_F(LandscapeTest, PiecesStayOutOfThePicture) {
  // Piece 4 would start at canvas 305, inside the picture.
  for (int y = 24; y < 40; y++)
    for (int x = 305; x < 311; x++) EXPECT_EQ(canvas.At(x, y), up.At(x - 87, y + 16));
}

TEST_F(LandscapeTest, ColumnsDrawEverythingButThePicture) {
  // The front ends draw the picture straight into the canvas, then the columns around
  // it: those must be the step-by-step canvas wherever the picture is not.
  RGBA byColumns = filled(LandscapeW, LandscapeH, junk);
  Columns(byColumns, hud);
  for (int y = 0; y < LandscapeH; y++)
    for (int x = 0; x < LandscapeW; x++) {
      const bool picture = x >= PictureX && x < PictureX + PictureW;
      ASSERT_EQ(byColumns.At(x, y), picture ? junk : canvas.At(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace zandik::present
