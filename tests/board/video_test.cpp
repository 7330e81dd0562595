// The board's upright drawing, checked in the board's own (sideways) screen
// coordinates: each case draws the whole upright picture and turns it back with the
// test reference, so the positions read as the hardware description gives them.
#include "board/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../support/color_print.h"
#include "../support/noise_board.h"
#include "../support/sideways.h"
#include "board/board.h"
#include "image/png.h"

namespace zandik::board {
namespace {

using image::Color;
using image::RGBA;

constexpr Color junk{1, 2, 3, 4};

// Graphics where every lookup lands on a different colour and the art is
// asymmetric, so any slip in position, flip or lookup shows up as a wrong colour.
std::unique_ptr<Gfx> testGfx() {
  auto g = std::make_unique<Gfx>();
  for (int i = 0; i < 32; i++) {
    g->Palette[i] = {static_cast<uint8_t>(8 * i), static_cast<uint8_t>(255 - 8 * i), static_cast<uint8_t>(i * 37), 255};
  }
  for (int i = 0; i < 256; i++) {
    g->TileLUT[i] = static_cast<uint8_t>(16 + ((i / 16 + i % 16) & 15));
    g->SprLUT[i] = static_cast<uint8_t>((i / 16 + i % 16) & 15);  // group 0 value 0, group 1 value 15, ... transparent
  }
  for (int t = 0; t < 256; t++)
    for (int p = 0; p < 64; p++) g->Tiles[t][p] = static_cast<uint8_t>((p % 8 + 3 * (p / 8) + t) & 15);
  for (int s = 0; s < 64; s++)
    for (int p = 0; p < 256; p++) g->Sprites[s][p] = static_cast<uint8_t>((p % 16 + 5 * (p / 16) + s) & 15);
  // Tile 0 is one colour; sprite 1 is value 1 everywhere (opaque in group 0).
  g->Tiles[0].fill(0);
  g->Sprites[1].fill(1);
  return g;
}

class VideoTest : public ::testing::Test {
 protected:
  std::unique_ptr<assets::ROMs> roms = std::make_unique<assets::ROMs>();
  std::unique_ptr<Board> b = std::make_unique<Board>(*roms);
  std::unique_ptr<Gfx> g = testGfx();
  RGBA img{256, 224};

  void SetUp() override {
    for (auto& bank : b->SpriteRAM) bank.fill(0);  // every entry off screen (Y = 0)
  }
  void TearDown() override {
    if (HasFailure()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      image::WritePNG(std::string(ZANDIK_BINARY_DIR) + "/" + info->name() + ".png", img);
    }
  }
  // The frame with (or, for the score layer, without) sprites, drawn upright over junk
  // and turned back: a pixel the drawing missed shows as junk.
  void render(bool hud = false) {
    RGBA up(224, 256);
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 224; x++) up.Set(x, y, junk);
    b->RenderUpright(*g, up, 0, 0, 0, 256, !hud);
    testing::RotateBack(up, img);
  }
  void sprite(int k, int x, int code, int attr, int y) {
    b->SpriteRAM[0][2 * k] = static_cast<uint8_t>(x);
    b->SpriteRAM[0][2 * k + 1] = static_cast<uint8_t>(code);
    b->SpriteRAM[1][2 * k] = static_cast<uint8_t>(attr);
    b->SpriteRAM[1][2 * k + 1] = static_cast<uint8_t>(y);
  }
  // Points whose colour differs from the plain tile-0 background.
  std::vector<std::pair<int, int>> marked() const {
    std::vector<std::pair<int, int>> out;
    const Color bg = g->Palette[g->TileLUT[0]];
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++)
        if (img.At(x, y) != bg) out.push_back({x, y});
    return out;
  }
  void expectSameAs(const RGBA& want) {
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++) ASSERT_EQ(img.At(x, y), want.At(x, y)) << "at " << x << "," << y;
  }
};

TEST_F(VideoTest, EmptyMemoryIsTileZeroEverywhere) {
  g->Tiles[0][9] = 5;  // one odd pixel per tile shows the 32 x 28 repetition
  render();
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) {
      const int v = (x % 8 == 1 && y % 8 == 1) ? 5 : 0;
      ASSERT_EQ(img.At(x, y), g->Palette[g->TileLUT[v]]) << x << "," << y;
    }
}

TEST_F(VideoTest, TilemapRowsTwoToTwentyNineAreShown) {
  g->Tiles[7].fill(3);
  const struct {
    int row, col;
    int x0, y0;  // -1: not on screen
  } cases[] = {{2, 0, 0, 0}, {29, 31, 248, 216}, {15, 10, 80, 104}, {0, 0, -1, -1},
               {1, 5, -1, -1}, {30, 0, -1, -1},  {31, 31, -1, -1}};
  for (const auto& c : cases) {
    b->VideoRAM.fill(0);
    b->VideoRAM[32 * c.row + c.col] = 7;
    render();
    const auto m = marked();
    if (c.x0 < 0) {
      EXPECT_TRUE(m.empty()) << "row " << c.row;
      continue;
    }
    ASSERT_EQ(m.size(), 64u) << "row " << c.row;
    EXPECT_EQ(m.front(), std::make_pair(c.x0, c.y0));
    EXPECT_EQ(m.back(), std::make_pair(c.x0 + 7, c.y0 + 7));
  }
}

TEST_F(VideoTest, TileFlipsAndColourGroup) {
  // Tile 2 at map (row 3, column 1) = screen (8, 8); a lone value-9 pixel at (1, 2) of the tile.
  g->Tiles[2].fill(0);
  g->Tiles[2][2 * 8 + 1] = 9;
  const struct {
    uint8_t attr;
    int x, y;  // where the lone pixel lands, relative to the tile
  } cases[] = {{0x00, 1, 2}, {0x40, 6, 2}, {0x80, 1, 5}, {0xC0, 6, 5}, {0x35, 1, 2}, {0xFA, 6, 5}};
  for (const auto& c : cases) {
    b->VideoRAM[32 * 3 + 1] = 2;
    b->ColorRAM[32 * 3 + 1] = c.attr;
    render();
    const int group = c.attr & 15;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const int v = (x == c.x && y == c.y) ? 9 : 0;
        EXPECT_EQ(img.At(8 + x, 8 + y), g->Palette[g->TileLUT[16 * group + v]])
            << "attr " << int(c.attr) << " at " << x << "," << y;
      }
  }
}

TEST_F(VideoTest, SpriteRowsClipWithoutWrapping) {
  const struct {
    int y;
    int first, last;  // screen rows covered; first > last: none
  } cases[] = {{16, 208, 223}, {0, 1, 0}, {232, 0, 7}, {224, 0, 15}, {8, 216, 223},
               {239, 0, 0},    {240, 1, 0}, {255, 1, 0}, {1, 223, 223}};
  for (const auto& c : cases) {
    sprite(8, 40, 1, 0, c.y);
    render();
    std::vector<bool> rows(224);
    for (auto [x, y] : marked()) {
      rows[y] = true;
      ASSERT_TRUE(x >= 40 && x < 56) << "Y " << c.y;
    }
    for (int r = 0; r < 224; r++) EXPECT_EQ(rows[r], r >= c.first && r <= c.last) << "Y " << c.y << " row " << r;
  }
}

TEST_F(VideoTest, SpriteColumnsWrapAt255) {
  const struct {
    int x;
    std::vector<std::pair<int, int>> spans;  // covered column ranges, inclusive
  } cases[] = {{250, {{0, 9}, {250, 255}}}, {0, {{0, 15}}}, {240, {{240, 255}}}, {255, {{0, 14}, {255, 255}}}};
  for (const auto& c : cases) {
    sprite(12, c.x, 1, 0, 100);
    render();
    std::vector<bool> cols(256);
    for (auto [x, y] : marked()) cols[x] = true;
    for (int x = 0; x < 256; x++) {
      bool want = false;
      for (auto [lo, hi] : c.spans) want = want || (x >= lo && x <= hi);
      EXPECT_EQ(cols[x], want) << "X " << c.x << " column " << x;
    }
  }
}

TEST_F(VideoTest, SpriteOrientation) {
  // Sprite 3 has one visible pixel, decoded at (0, 0). With bit 6 clear the board
  // shows sprites mirrored, so it lands on the right edge.
  g->Sprites[3].fill(0);
  g->Sprites[3][0] = 1;
  const struct {
    uint8_t attr;
    int x, y;
  } cases[] = {{0x00, 15, 0}, {0x40, 0, 0}, {0x80, 15, 15}, {0xC0, 0, 15}, {0x30, 15, 0}, {0xF0, 0, 15}};
  for (const auto& c : cases) {
    sprite(20, 100, 3 | 0xC0, c.attr, 124);  // code bits 6-7 ignored; top row at 100
    render();
    const auto m = marked();
    ASSERT_EQ(m.size(), 1u) << "attr " << int(c.attr);
    EXPECT_EQ(m[0], std::make_pair(100 + c.x, 100 + c.y)) << "attr " << int(c.attr);
  }
}

TEST_F(VideoTest, TransparencyFollowsThePaletteIndex) {
  // Group 1 maps value 15 to index 0 (transparent) and value 0 to index 1 (drawn).
  g->Sprites[4].fill(0);
  for (int x = 0; x < 16; x++) g->Sprites[4][x] = 15;  // top row clear
  sprite(8, 0, 4, 0x01, 224);
  render();
  for (int x = 0; x < 16; x++) {
    EXPECT_EQ(img.At(x, 0), g->Palette[g->TileLUT[0]]) << x;
    EXPECT_EQ(img.At(x, 1), g->Palette[1]) << x;
  }
}

TEST_F(VideoTest, EntriesZeroToSevenAreNeverDrawn) {
  for (int k = 0; k < 8; k++) sprite(k, 16 * k, 1, 0, 100);
  render();
  EXPECT_TRUE(marked().empty());
}

TEST_F(VideoTest, LaterEntriesDrawOnTop) {
  const int pairs[][2] = {{8, 9}, {8, 31}, {15, 30}};
  for (auto [lo, hi] : pairs) {
    for (auto& bank : b->SpriteRAM) bank.fill(0);
    sprite(hi, 50, 1, 0x02, 150);
    sprite(lo, 58, 1, 0x05, 150);  // overlaps columns 58-65
    render();
    EXPECT_EQ(img.At(60, 80), g->Palette[g->SprLUT[16 * 2 + 1]]) << lo << " under " << hi;
    EXPECT_EQ(img.At(70, 80), g->Palette[g->SprLUT[16 * 5 + 1]]) << lo << " under " << hi;
  }
}

TEST_F(VideoTest, BusyFrameMatchesTheHardwareDescription) {
  // A fixed pseudo-random fill of every video byte, all sprite entries on screen.
  uint32_t s = 12345;
  auto next = [&] { return s = s * 1103515245 + 12345, static_cast<uint8_t>(s >> 16); };
  for (auto& v : b->VideoRAM) v = next();
  for (auto& v : b->ColorRAM) v = next();
  for (auto& bank : b->SpriteRAM)
    for (auto& v : bank) v = next();
  for (int k = 8; k < 32; k++) b->SpriteRAM[1][2 * k + 1] = static_cast<uint8_t>(16 + next() % 224);

  render();
  expectSameAs(testing::Render(*b, *g, true));
  const RGBA withSprites = img;
  render(true);
  expectSameAs(testing::Render(*b, *g, false));

  // Wherever the sprites drew nothing, both frames agree.
  const RGBA hud = img;
  int differ = 0;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) differ += withSprites.At(x, y) != hud.At(x, y);
  EXPECT_GT(differ, 1000);  // the sprites did show
}

TEST_F(VideoTest, UprightRowsMatchTheSidewaysFrameTurned) {
  uint32_t s = 777;
  auto next = [&] { return s = s * 1103515245 + 12345, static_cast<uint8_t>(s >> 16); };
  for (auto& v : b->VideoRAM) v = next();
  for (auto& v : b->ColorRAM) v = next();
  for (auto& bank : b->SpriteRAM)
    for (auto& v : bank) v = next();
  // Sprites across the column wrap, half off the top and the bottom, fully off.
  sprite(8, 250, 1, 0x40, 100);
  sprite(9, 3, 5, 0x83, 8);
  sprite(10, 120, 6, 0xC7, 235);
  sprite(11, 200, 7, 0x01, 0);
  g->TileLUT[37] = 200;  // out-of-range entries stay inside the palette
  g->SprLUT[18] = 77;
  // Tiles of one value (one beyond 15), and one that differs only in its last pixel.
  g->Tiles[9].fill(0x1B);
  g->Tiles[10].fill(5);
  g->Tiles[10][63] = 6;
  for (int cell = 0; cell < 1024; cell += 3) b->VideoRAM[cell] = static_cast<uint8_t>(next() % 3 == 0 ? 0 : 9 + next() % 2);
  const struct {
    int first, last;
  } windows[] = {{0, 256}, {16, 240}, {0, 16}, {240, 256}, {3, 13}, {250, 300}, {-5, 7}, {100, 101}};
  for (bool sprites : {false, true}) {
    const RGBA want = testing::Rotate(testing::Render(*b, *g, sprites));
    for (const auto& w : windows) {
      RGBA canvas(240, 270);
      for (int y = 0; y < 270; y++)
        for (int x = 0; x < 240; x++) canvas.Set(x, y, junk);
      b->RenderUpright(*g, canvas, 5, 3, w.first, w.last, sprites);
      const int lo = std::max(w.first, 0), hi = std::min(w.last, 256);
      for (int y = 0; y < 270; y++)
        for (int x = 0; x < 240; x++) {
          const int i = y - 3 + lo, j = x - 5;
          const bool in = i >= lo && i < hi && j >= 0 && j < 224;
          ASSERT_EQ(canvas.At(x, y), in ? want.At(j, i) : junk)
              << "sprites " << sprites << " rows " << w.first << "-" << w.last << " at " << x << "," << y;
        }
    }
  }
  // A picture that cannot take the whole window is left alone.
  for (auto [x, y, w, h] : {std::array{0, 0, 223, 256}, {1, 0, 224, 256}, {0, 1, 224, 256}, {0, 0, 224, 255}}) {
    RGBA small(w, h);
    b->RenderUpright(*g, small, x, y, 0, 256, true);
    for (uint8_t v : small.Pix) ASSERT_EQ(v, 0) << w << "x" << h << " at " << x << "," << y;
  }
}

TEST_F(VideoTest, ImagesTooSmallAreLeftAloneAndBiggerOnesKeepTheirRest) {
  for (auto [w, h] : {std::pair{223, 256}, {224, 255}, {0, 0}}) {
    RGBA small(w, h);
    b->RenderUpright(*g, small, 0, 0, 0, 256, true);
    for (uint8_t v : small.Pix) ASSERT_EQ(v, 0);
  }
  RGBA bigger(300, 260);
  b->RenderUpright(*g, bigger, 0, 0, 0, 256, true);
  EXPECT_EQ(bigger.At(0, 0), g->Palette[g->TileLUT[0]]);
  EXPECT_EQ(bigger.At(224, 0), Color{});
  EXPECT_EQ(bigger.At(0, 256), Color{});
}

// A board holding nothing of another but what CopyPicture carries draws the same
// pictures, whatever else either holds.
TEST(CopyPicture, CarriesEverythingAPictureIsDrawnFrom) {
  zandik::testing::NoiseBoard from(11), to(29);
  for (zandik::testing::NoiseBoard* nb : {&from, &to}) {
    Board& b = *nb->b;
    for (auto& v : b.RAM) v = nb->Next();
    for (auto& v : b.SoundRAM) v = nb->Next();
    b.In0 = nb->Next(), b.In1 = nb->Next(), b.DSW0 = nb->Next(), b.latch = nb->Next(), b.soundCmd = nb->Next();
    b.Frames = nb->Next();
  }
  CopyPicture(*from.b, *to.b);
  RGBA a(ScreenH, ScreenW), b(ScreenH, ScreenW);
  for (bool sprites : {true, false}) {
    from.b->RenderUpright(*from.gfx, a, 0, 0, 0, ScreenW, sprites);
    to.b->RenderUpright(*from.gfx, b, 0, 0, 0, ScreenW, sprites);
    EXPECT_EQ(a.Pix, b.Pix) << "sprites " << sprites;
  }
  EXPECT_NE(from.b->RAM, to.b->RAM) << "the rest stays";
}

// The test references' quarter turns, which the cases above read their positions
// through.
TEST(Rotate, TurnsClockwiseAndBack) {
  RGBA src(256, 224);
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) src.Set(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x >> 8), 200});
  const RGBA dst = testing::Rotate(src);
  EXPECT_EQ(testing::RotateBack(dst).Pix, src.Pix);
  EXPECT_EQ(dst.At(223, 0), src.At(0, 0));
  EXPECT_EQ(dst.At(223, 255), src.At(255, 0));
  EXPECT_EQ(dst.At(0, 0), src.At(0, 223));
  EXPECT_EQ(dst.At(0, 255), src.At(255, 223));
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 224; j++) ASSERT_EQ(dst.At(j, i), src.At(i, 223 - j)) << j << "," << i;
}

}  // namespace
}  // namespace zandik::board
