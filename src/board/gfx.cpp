#include "board/gfx.h"

#include <algorithm>

namespace zandik::board {

namespace {

// Bit offsets of a pixel within an element. Each byte carries one plane pair for
// four neighbouring pixels (high nibble and low nibble), so x steps through four
// bits and then jumps a whole 8-byte block; a sprite's lower half follows its
// four upper 8 x 8 strips.
constexpr std::array<size_t, 8> tileX = {0, 1, 2, 3, 64, 65, 66, 67};
constexpr std::array<size_t, 8> tileY = {0, 8, 16, 24, 32, 40, 48, 56};
constexpr std::array<size_t, 16> spriteX = {0,   1,   2,   3,   64,  65,  66,  67,
                                            128, 129, 130, 131, 192, 193, 194, 195};
constexpr std::array<size_t, 16> spriteY = {0,   8,   16,  24,  32,  40,  48,  56,
                                            256, 264, 272, 280, 288, 296, 304, 312};

// Weighted sum of the set bits; each weight set adds up to 255.
uint8_t weigh(uint8_t b, int first, std::initializer_list<int> weights) {
  int v = 0;
  int k = first;
  for (int w : weights) v += ((b >> k++) & 1) * w;
  return static_cast<uint8_t>(v);
}

uint8_t byteAt(std::span<const uint8_t> data, size_t i) { return i < data.size() ? data[i] : 0; }

}  // namespace

uint8_t bit(std::span<const uint8_t> data, size_t position) {
  const size_t i = position / 8;
  if (i >= data.size()) return 0;
  return static_cast<uint8_t>((data[i] >> (7 - position % 8)) & 1);
}

std::vector<std::vector<uint8_t>> DecodeGfx(std::span<const uint8_t> data, int size) {
  std::span<const size_t> xs, ys;
  if (size == 8) {
    xs = tileX;
    ys = tileY;
  } else if (size == 16) {
    xs = spriteX;
    ys = spriteY;
  } else {
    return {};
  }
  const size_t half = data.size() * 8 / 2;
  const size_t perElement = static_cast<size_t>(size) * static_cast<size_t>(size) * 2;
  // Planes for value bits 3, 2, 1, 0: the second half carries the high pair.
  const std::array<size_t, 4> planes = {half + 4, half, 4, 0};
  const size_t n = half / perElement;
  const size_t side = static_cast<size_t>(size);

  std::vector<std::vector<uint8_t>> out(n, std::vector<uint8_t>(side * side));
  for (size_t e = 0; e < n; e++) {
    const size_t base = e * perElement;
    for (size_t y = 0; y < side; y++) {
      for (size_t x = 0; x < side; x++) {
        uint8_t v = 0;
        for (size_t p = 0; p < 4; p++) {
          v = static_cast<uint8_t>(v | bit(data, base + planes[p] + ys[y] + xs[x]) << (3 - p));
        }
        out[e][y * side + x] = v;
      }
    }
  }
  return out;
}

std::unique_ptr<Gfx> NewGfx(std::span<const uint8_t> prom, std::span<const uint8_t> tiles,
                            std::span<const uint8_t> sprites) {
  auto g = std::make_unique<Gfx>();

  const auto t = DecodeGfx(tiles, 8);
  for (size_t i = 0; i < std::min(t.size(), g->Tiles.size()); i++) {
    std::copy(t[i].begin(), t[i].end(), g->Tiles[i].begin());
  }
  const auto s = DecodeGfx(sprites, 16);
  for (size_t i = 0; i < std::min(s.size(), g->Sprites.size()); i++) {
    std::copy(s[i].begin(), s[i].end(), g->Sprites[i].begin());
  }

  for (size_t i = 0; i < g->Palette.size(); i++) {
    const uint8_t b = byteAt(prom, i);
    g->Palette[i] = {weigh(b, 0, {33, 71, 151}), weigh(b, 3, {33, 71, 151}), weigh(b, 6, {81, 174}),
                     255};
  }
  for (size_t i = 0; i < 256; i++) {
    g->TileLUT[i] = static_cast<uint8_t>((byteAt(prom, 32 + i) & 0x0F) + 16);
    g->SprLUT[i] = static_cast<uint8_t>(byteAt(prom, 288 + i) & 0x0F);
  }
  return g;
}

}  // namespace zandik::board
