#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "art.h"
#include "assets/assets.h"
#include "board/board.h"
#include "board/gfx.h"
#include "board/video.h"

namespace zandik::cartgfx {
namespace {

const std::string kSource = std::string(ZANDIK_SOURCE_DIR) + "/cartridge/";
const std::string kZip = std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip";

std::string readText(const std::string& path) {
  std::ifstream f(path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<Element> randomElements(int count, int size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Element> els(count, Element(size * size));
  for (auto& e : els)
    for (auto& v : e) v = static_cast<uint8_t>(rng() & 15);
  return els;
}

TEST(EncodeGfx, BoardDecoderGivesTheElementsBack) {
  for (int size : {8, 16}) {
    const auto els = randomElements(size == 8 ? 256 : 64, size, 7u + size);
    const auto data = EncodeGfx(els, size, 8192);
    ASSERT_EQ(data.size(), 8192u);
    EXPECT_EQ(board::DecodeGfx(data, size), els) << "size " << size;
  }
}

// Single pixels at the byte positions the board's graphics ROMs use, independent of
// any decoder: the four value bits sit in two nibbles of the two ROM halves.
TEST(EncodeGfx, PixelsLandOnTheirPlaneBits) {
  struct Case {
    int size, x, y, value;
    size_t byte;
    uint8_t bits;
  } cases[] = {
      {8, 0, 0, 1, 0, 0x80},    {8, 0, 0, 2, 0, 0x08},     {8, 0, 0, 4, 4096, 0x80},
      {8, 0, 0, 8, 4096, 0x08}, {8, 7, 0, 1, 8, 0x10},     {8, 2, 5, 3, 5, 0x22},
      {16, 0, 8, 1, 32, 0x80},  {16, 15, 15, 8, 4096 + 63, 0x01},
  };
  for (const auto& c : cases) {
    std::vector<Element> els(1, Element(c.size * c.size, 0));
    els[0][c.y * c.size + c.x] = static_cast<uint8_t>(c.value);
    const auto data = EncodeGfx(els, c.size, 8192);
    for (size_t i = 0; i < data.size(); ++i)
      EXPECT_EQ(data[i], i == c.byte ? c.bits : 0) << "size " << c.size << " (" << c.x << "," << c.y << ") byte " << i;
  }
}

TEST(ParseSheet, ReadsBlocksSideBySide) {
  const std::string sheet =
      "# two tiles\n"
      "@ 0x41\n"
      "1....... ......F.\n"
      "........ ........\n........ ........\n........ ........\n"
      "........ ........\n........ ........\n........ ........\n"
      ".......9 A.......\n";
  std::map<int, Element> art;
  std::string err;
  ASSERT_TRUE(ParseSheet(sheet, Kind::Tile, art, err)) << err;
  ASSERT_EQ(art.size(), 2u);
  EXPECT_EQ(art[0x41][0], 1);
  EXPECT_EQ(art[0x41][63], 9);
  EXPECT_EQ(art[0x42][6], 15);
  EXPECT_EQ(art[0x42][56], 10);
}

TEST(ParseSheet, RejectsMalformedArtWithItsLine) {
  const std::string rows7 = std::string(7 * 9, '.');
  auto block = [](const std::string& head, const std::string& firstRow, int rows) {
    std::string s = head + "\n" + firstRow + "\n";
    for (int i = 1; i < rows; ++i) s += "........\n";
    return s;
  };
  struct Case {
    std::string sheet, error;
  } cases[] = {
      {"........\n", "line 1: expected"},
      {"@ zz\n", "line 1: bad code"},
      {block("@ 1", "...x....", 8), "line 2: bad pixel 'x'"},
      {block("@ 1", ".......", 8), "line 2: row must be"},
      {block("@ 1", "........", 5), "line 6: block ends"},
      {block("@ 255", "........ ........", 8), "line 3: row holds 1"},
      {block("@ 1", "........", 8) + block("@ 1", "........", 8), "line 18: code 1 drawn twice"},
  };
  for (const auto& c : cases) {
    std::map<int, Element> art;
    std::string err;
    EXPECT_FALSE(ParseSheet(c.sheet, Kind::Tile, art, err)) << c.sheet;
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << "got \"" << err << "\", want \"" << c.error << "...\"";
  }
}

TEST(BuildPROM, PaletteBitsAndGroups) {
  const std::string table =
      "colour 0 clear 0 0 0\ncolour 3 red 7 0 0\ncolour 5 blue 0 0 3\n"
      "colour 16 ink 7 7 3   # a comment\ncolour 17 paper 1 2 1\n"
      "tiles 2 paper ink\nsprites 15 clear red blue\nsprites 4 clear 9=red blue 6=red\n";
  std::vector<uint8_t> prom;
  std::string err;
  ASSERT_TRUE(BuildPROM(table, prom, err)) << err;
  ASSERT_EQ(prom.size(), 544u);
  EXPECT_EQ(prom[3], 0x07);
  EXPECT_EQ(prom[5], 0xC0);
  EXPECT_EQ(prom[16], 0xFF);
  EXPECT_EQ(prom[17], 0x51);
  // Tile group 2: value 0 paper (17), value 1 ink (16), the rest paper.
  EXPECT_EQ(prom[32 + 32 + 0], 1);
  EXPECT_EQ(prom[32 + 32 + 1], 0);
  EXPECT_EQ(prom[32 + 32 + 15], 1);
  // Sprite group 15.
  EXPECT_EQ(prom[288 + 240 + 1], 3);
  EXPECT_EQ(prom[288 + 240 + 2], 5);
  EXPECT_EQ(prom[288 + 240 + 3], 0);
  // Sprite group 4 names values 0, 9, 10 and 6; the others take value 0's colour.
  const std::vector<uint8_t> g4(prom.begin() + 288 + 64, prom.begin() + 288 + 80);
  EXPECT_EQ(g4, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 3, 0, 0, 3, 5, 0, 0, 0, 0, 0}));

  const auto gfx = board::NewGfx(prom, std::vector<uint8_t>(8192), std::vector<uint8_t>(8192));
  EXPECT_EQ(gfx->Palette[16], (image::Color{255, 255, 255, 255}));
  EXPECT_EQ(gfx->TileLUT[32 + 1], 16);
  EXPECT_EQ(gfx->SprLUT[240 + 2], 5);

  for (const char* bad : {"tiles 0 red\ncolour 3 red 7 0 0\n", "colour 3 red 7 0 0\ntiles 0 red\n",
                          "colour 16 ink 7 7 3\nsprites 0 ink\n", "colour 3 red 8 0 0\n",
                          "colour 3 red 7 0 0\ncolour 4 red 7 0 0\n", "palette 3\n",
                          "colour 3 red 7 0 0\nsprites 0 2=red\n", "colour 3 red 7 0 0\nsprites 0 red 0=red\n",
                          "colour 3 red 7 0 0\nsprites 0 red F=red red\n"}) {
    EXPECT_FALSE(BuildPROM(bad, prom, err)) << bad;
  }
}

// Art drawn upright must appear upright on the cabinet's rotated monitor: a tile and a
// sprite go through the board's renderer and the rotation, and the upright picture
// shows their art pixel for pixel (value 0 against everything else).
TEST(BoardOrder, ArtAppearsUprightOnTheMonitor) {
  Element tile(64, 0), sprite(256, 0);
  for (int i = 0; i < 8; ++i) tile[i] = tile[i * 8] = 1;  // an L turned over: top row, left column
  tile[3 * 8 + 5] = 1;
  for (int i = 0; i < 16; ++i) sprite[i * 16] = 1;  // left column and one pixel at (9, 4)
  sprite[4 * 16 + 9] = 1;

  std::vector<Element> tiles(256, Element(64, 0)), sprites(64, Element(256, 0));
  tiles[1] = BoardOrder(tile, Kind::Tile);
  sprites[1] = BoardOrder(sprite, Kind::Sprite);
  EXPECT_EQ(UprightOrder(tiles[1], Kind::Tile), tile);
  EXPECT_EQ(UprightOrder(sprites[1], Kind::Sprite), sprite);

  std::vector<uint8_t> prom(544, 0);
  prom[1] = 0xFF;                              // sprite colour 1 white
  prom[17] = 0xFF;                             // tile colour 17 white
  prom[32 + 1] = 1;                            // tile group 0: value 1 -> 17
  prom[288 + 1] = 1;                           // sprite group 0: value 1 -> 1
  const auto gfx = board::NewGfx(prom, EncodeGfx(tiles, 8, 8192), EncodeGfx(sprites, 16, 8192));

  assets::ROMs roms;
  auto b = board::New(roms);
  // Upright text cell (column 5, row 10) is tilemap row 29 - 5, column 10.
  b->VideoRAM[(29 - 5) * 32 + 10] = 1;
  // A sprite whose upright top-left corner is at (120, 40): X = 40, Y = 120 + 16.
  b->SpriteRAM[0][2 * 8] = 40;
  b->SpriteRAM[0][2 * 8 + 1] = 1;
  b->SpriteRAM[1][2 * 8 + 1] = 136;
  image::RGBA up(224, 256);
  b->RenderUpright(*gfx, up, 0, 0, 0, 256, true);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(up.At(40 + x, 80 + y).R != 0, tile[y * 8 + x] != 0) << "tile (" << x << "," << y << ")";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(up.At(120 + x, 40 + y).R != 0, sprite[y * 16 + x] != 0) << "sprite (" << x << "," << y << ")";
}

// The built ROM set: thirteen files of exactly the board's names and sizes, in the
// ROM table's order, which the project's own loader accepts.
TEST(Cartridge, ZipHoldsTheThirteenROMFiles) {
  int code = 0;
  zip_t* za = zip_open(kZip.c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr) << kZip;
  ASSERT_EQ(zip_get_num_entries(za, 0), 13);
  for (zip_int64_t i = 0; i < 13; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st), 0);
    EXPECT_EQ(std::string(st.name), assets::ROMTable[i].Name);
    EXPECT_EQ(st.size, assets::ROMTable[i].Size) << st.name;
  }
  zip_close(za);
  EXPECT_TRUE(assets::Load({kZip}).Ok());
}

// decode(encode(art)) == art for the cartridge's own sheets, through the zip.
TEST(Cartridge, GraphicsDecodeToTheirArt) {
  auto roms = assets::Load({kZip});
  ASSERT_TRUE(roms.Ok()) << roms.Error().Text;
  const auto& r = roms.Value();
  const auto gfx = board::NewGfx(r.PROM, r.Tiles, r.Sprites);
  for (Kind kind : {Kind::Tile, Kind::Sprite}) {
    std::map<int, Element> art;
    std::string err;
    const std::string file = kind == Kind::Tile ? "tiles.txt" : "sprites.txt";
    ASSERT_TRUE(ParseSheet(readText(kSource + file), kind, art, err)) << file << ": " << err;
    EXPECT_GT(art.size(), kind == Kind::Tile ? 64u : 8u);
    for (const auto& [code, px] : art) {
      Element decoded = kind == Kind::Tile ? Element(gfx->Tiles[code].begin(), gfx->Tiles[code].end())
                                           : Element(gfx->Sprites[code].begin(), gfx->Sprites[code].end());
      EXPECT_EQ(UprightOrder(decoded, kind), px) << file << " code " << code;
    }
  }
}

}  // namespace
}  // namespace zandik::cartgfx
