/*
 * Checks how graphics ROM images become 4-bit pixels and how the PROM becomes the palette and
 * lookup tables. Each pixel's value is built from four bit planes. Bytes in the first 4096 of an
 * 8192-byte image carry the planes worth 1 and 2, and bytes in the second carry those worth 4 and
 * 8. Each decode test sets a single byte in a zero image and requires exactly one lit pixel across
 * all elements. NewGfx is then checked to place decoded tiles and sprites, to weigh the PROM's
 * colour bits, and to cope with images that are short or long.
 */
#include "board/gfx.h"

#include <gtest/gtest.h>

#include <vector>

namespace zandik::board {
namespace {

TEST(Bit, CountsFromTheTopBitOfByteZero) {
  const std::vector<uint8_t> d = {0x80, 0x01, 0x40};
  // bit reads byte n/8 under mask 0x80 >> n%8, so bit 15 is byte 1's 0x01 and bit 17 is byte 2's
  // 0x40. Index 24 lies past three bytes and reads 0.
  EXPECT_EQ(bit(d, 0), 1);
  EXPECT_EQ(bit(d, 1), 0);
  EXPECT_EQ(bit(d, 15), 1);
  EXPECT_EQ(bit(d, 17), 1);
  EXPECT_EQ(bit(d, 24), 0);  // past the end
}

// One set byte in an otherwise empty image, and the single pixel it must light.
struct PixelCase {
  size_t offset;
  uint8_t value;
  int element, x, y;
  uint8_t want;
};

TEST(DecodeGfx, TileBitPositions) {
  // A tile has 16 bytes in each half. Byte r gives row r of columns 0-3 and byte 8+r columns 4-7,
  // with the nibble's top bit at the leftmost column. The high nibble adds 1 and the low nibble
  // adds 2 (4 and 8 in the second half), so 0x11 at 4095 lights (7,7) of tile 255 with 3.
  const PixelCase cases[] = {
      {0, 0x80, 0, 0, 0, 1},    {0, 0x08, 0, 0, 0, 2},    {4096, 0x80, 0, 0, 0, 4},
      {4096, 0x08, 0, 0, 0, 8}, {8, 0x10, 0, 7, 0, 1},    {0, 0x10, 0, 3, 0, 1},
      {7, 0x40, 0, 1, 7, 1},    {15, 0x01, 0, 7, 7, 2},   {16, 0x80, 1, 0, 0, 1},
      {4095, 0x11, 255, 7, 7, 3}, {8191, 0x88, 255, 4, 7, 12},
  };
  for (const PixelCase& c : cases) {
    std::vector<uint8_t> rom(8192);
    rom[c.offset] = c.value;
    const auto tiles = DecodeGfx(rom, 8);
    ASSERT_EQ(tiles.size(), 256u);
    for (size_t t = 0; t < tiles.size(); t++) {
      ASSERT_EQ(tiles[t].size(), 64u);
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          // Only the expected pixel of the expected element may be nonzero. The ASSERT stops the
          // test at the first pixel that differs.
          const bool lit = int(t) == c.element && x == c.x && y == c.y;
          ASSERT_EQ(tiles[t][y * 8 + x], lit ? c.want : 0)
              << "byte " << c.offset << "=" << int(c.value) << " tile " << t << " (" << x << "," << y << ")";
        }
    }
  }
}

TEST(DecodeGfx, SpriteBitPositions) {
  // A sprite has 64 bytes in each half. Bytes 0-31 hold rows 0-7 in 8-byte strips of four columns:
  // columns 0-3 at bytes 0-7, 4-7 at 8-15 and 12-15 at 24-31. Bytes 32-63 repeat this for rows
  // 8-15, so 0x08 at 4096+40 lights (4,8) with 8.
  const PixelCase cases[] = {
      {0, 0x80, 0, 0, 0, 1},     {32, 0x80, 0, 0, 8, 1},    {8, 0x80, 0, 4, 0, 1},
      {24, 0x01, 0, 15, 0, 2},   {63, 0x01, 0, 15, 15, 2},  {4096 + 7, 0x80, 0, 0, 7, 4},
      {4096 + 40, 0x08, 0, 4, 8, 8}, {64, 0x80, 1, 0, 0, 1}, {8191, 0x10, 63, 15, 15, 4},
  };
  for (const PixelCase& c : cases) {
    std::vector<uint8_t> rom(8192);
    rom[c.offset] = c.value;
    const auto sprites = DecodeGfx(rom, 16);
    ASSERT_EQ(sprites.size(), 64u);
    for (size_t s = 0; s < sprites.size(); s++) {
      ASSERT_EQ(sprites[s].size(), 256u);
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
          const bool lit = int(s) == c.element && x == c.x && y == c.y;
          ASSERT_EQ(sprites[s][y * 16 + x], lit ? c.want : 0)
              << "byte " << c.offset << "=" << int(c.value) << " sprite " << s << " (" << x << "," << y << ")";
        }
    }
  }
}

TEST(DecodeGfx, ElementCountFollowsTheImageSize) {
  // Each element takes size*size/2 bytes, four bits a pixel. That gives 8192/32 = 256 tiles and
  // 8192/128 = 64 sprites, while 100/32 rounds down to 3 and 127 bytes fall short of one sprite.
  EXPECT_EQ(DecodeGfx(std::vector<uint8_t>(8192), 8).size(), 256u);
  EXPECT_EQ(DecodeGfx(std::vector<uint8_t>(8192), 16).size(), 64u);
  EXPECT_EQ(DecodeGfx(std::vector<uint8_t>(100), 8).size(), 3u);
  EXPECT_EQ(DecodeGfx(std::vector<uint8_t>(127), 16).size(), 0u);
  EXPECT_TRUE(DecodeGfx(std::vector<uint8_t>(8192), 12).empty());
  EXPECT_TRUE(DecodeGfx({}, 8).empty());
}

TEST(DecodeGfx, AllBitsSetGivesValue15) {
  // All four planes set give 1+2+4+8 = 15 in both layouts.
  for (int size : {8, 16}) {
    for (const auto& e : DecodeGfx(std::vector<uint8_t>(8192, 0xFF), size))
      for (uint8_t v : e) ASSERT_EQ(v, 15);
  }
}

// Builds a 544-byte PROM that is zero except for the listed index/value pairs. The tests read
// bytes 0-31 as the palette, bytes from 32 as tile lookups and bytes from 288 as sprite lookups.
std::vector<uint8_t> prom(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  std::vector<uint8_t> p(544);
  for (auto [i, v] : bytes) p[i] = v;
  return p;
}

TEST(NewGfx, PaletteWeights) {
  // Bits 0-2 weigh 33, 71 and 151 of red, bits 3-5 the same of green, and bits 6-7 weigh 81 and
  // 174 of blue. Each group sums to 255, so 0x07 is full red, and alpha is always 255.
  const struct {
    uint8_t b;
    image::Color want;
  } cases[] = {
      {0xFF, {255, 255, 255, 255}}, {0x00, {0, 0, 0, 255}},  {0x07, {255, 0, 0, 255}},
      {0xC0, {0, 0, 255, 255}},     {0x01, {33, 0, 0, 255}}, {0x02, {71, 0, 0, 255}},
      {0x04, {151, 0, 0, 255}},     {0x08, {0, 33, 0, 255}}, {0x10, {0, 71, 0, 255}},
      {0x20, {0, 151, 0, 255}},     {0x40, {0, 0, 81, 255}}, {0x80, {0, 0, 174, 255}},
  };
  std::vector<uint8_t> p(544);
  for (size_t i = 0; i < std::size(cases); i++) p[i + 3] = cases[i].b;
  const auto g = NewGfx(p, std::vector<uint8_t>(8192), std::vector<uint8_t>(8192));
  for (size_t i = 0; i < std::size(cases); i++) {
    const image::Color c = g->Palette[i + 3];
    const image::Color w = cases[i].want;
    EXPECT_TRUE(c == w) << "byte " << int(cases[i].b) << ": " << int(c.R) << "," << int(c.G) << "," << int(c.B) << ","
                        << int(c.A);
  }
}

TEST(NewGfx, LookupTables) {
  const auto g = NewGfx(prom({{32, 0xF3}, {32 + 255, 0x0F}, {288, 0xF3}, {288 + 255, 0x0F}, {288 + 1, 0x10}}),
                        std::vector<uint8_t>(8192), std::vector<uint8_t>(8192));
  // A tile entry is the PROM byte's low nibble plus 16, so F3 gives 19 and an unset byte gives 16.
  // A sprite entry is the low nibble alone, so 0x10 gives 0.
  EXPECT_EQ(g->TileLUT[0], 19);
  EXPECT_EQ(g->TileLUT[1], 16);
  EXPECT_EQ(g->TileLUT[255], 31);
  EXPECT_EQ(g->SprLUT[0], 3);
  EXPECT_EQ(g->SprLUT[1], 0);
  EXPECT_EQ(g->SprLUT[255], 15);
}

TEST(NewGfx, PlacesDecodedTilesAndSprites) {
  std::vector<uint8_t> tiles(8192), sprites(8192);
  // Byte 8 of a tile holds row 0, columns 4-7. 0x10 is that nibble's lowest bit, which is column
  // 7.
  tiles[255 * 16 + 8] = 0x10;      // tile 255, (7, 0), value 1
  sprites[63 * 64 + 32] = 0x80;    // sprite 63, (0, 8), value 1
  const auto g = NewGfx(prom({}), tiles, sprites);
  EXPECT_EQ(g->Tiles[255][7], 1);
  EXPECT_EQ(g->Sprites[63][8 * 16], 1);
  EXPECT_EQ(g->Tiles[0][7], 0);
}

TEST(NewGfx, ShortAndLongImagesAreSafe) {
  // Missing PROM bytes read as zero; elements past what the board addresses are dropped.
  std::vector<uint8_t> tiles(16384, 0xFF);
  // The one-byte PROM sets palette entry 0 only. The 16384 bytes of FF still yield 256 tiles of
  // 15, and the 64 sprite bytes decode to no sprite, yet Sprites[0][0] is readable as 0.
  const auto g = NewGfx(std::vector<uint8_t>{0x07}, tiles, std::vector<uint8_t>(64));
  EXPECT_TRUE((g->Palette[0] == image::Color{255, 0, 0, 255}));
  EXPECT_TRUE((g->Palette[31] == image::Color{0, 0, 0, 255}));
  EXPECT_EQ(g->TileLUT[200], 16);
  EXPECT_EQ(g->Tiles[255][63], 15);
  EXPECT_EQ(g->Sprites[0][0], 0);
}

}  // namespace
}  // namespace zandik::board
