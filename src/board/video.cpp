#include "board/video.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "board/board.h"

namespace zandik::board {

namespace {

// True when img holds every point of the w x h rectangle at (x, y).
bool covers(const image::RGBA& img, int x, int y, int w, int h) {
  const image::Rectangle& r = img.Rect;
  if (w <= 0 || h <= 0) return false;
  if (x < r.MinX || y < r.MinY || int64_t{x} + w > r.MaxX || int64_t{y} + h > r.MaxY) return false;
  if (img.Stride < (r.MaxX - r.MinX) * 4) return false;
  return img.Pix.size() >= img.Offset(x + w - 1, y + h - 1) + 4;
}

uint32_t pack(image::Color c) {
  // The board's colours are always opaque, whatever a palette entry says.
  const uint8_t b[4] = {c.R, c.G, c.B, 255};
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

// The one value of every pixel of a tile, or mixed.
constexpr int16_t unknown = -2, mixed = -1;
int16_t plainValue(const std::array<uint8_t, 64>& tile) {
  uint64_t rows[8];
  std::memcpy(rows, tile.data(), sizeof rows);
  const uint64_t all = 0x0101010101010101ull * tile[0];
  for (uint64_t row : rows)
    if (row != all) return mixed;
  return tile[0];
}

}  // namespace

void Board::RenderUpright(const Gfx& gfx, image::RGBA& img, int x, int y, int first, int last,
                          bool sprites) const {
  first = std::max(first, 0);
  last = std::min(last, ScreenW);
  if (first >= last || !covers(img, x, y, ScreenH, last - first)) return;
  // Upright row i is column i of the board's picture and upright column j its row
  // 223 - j; origin is where upright point (0, first) goes.
  uint8_t* const origin = &img.Pix[img.Offset(x, y)];
  const size_t stride = static_cast<size_t>(img.Stride);

  uint32_t tileColour[256];
  for (int i = 0; i < 256; i++) tileColour[i] = pack(gfx.Palette[gfx.TileLUT[i] & 31]);
  // Most cells of a game's screen show a tile of one value (blank sky, solid ground):
  // those are filled without looking at their pixels. Found out per tile on first use.
  int16_t plain[256];
  std::fill(std::begin(plain), std::end(plain), unknown);

  // Map column c gives upright rows 8c ... 8c + 7; map row r (2-29) upright columns
  // 232 - 8r ... 239 - 8r, tile row 7 first. Each tile column becomes a run of eight
  // pixels of one upright row.
  for (int c = first / 8; c <= (last - 1) / 8; c++) {
    const int pxLo = std::max(first - 8 * c, 0), pxHi = std::min(last - 8 * c, 8);
    uint8_t* const rows = origin + static_cast<size_t>(8 * c + pxLo - first) * stride;
    for (int r = 2; r < 30; r++) {
      const int cell = 32 * r + c;
      const uint8_t attr = ColorRAM[cell];
      const uint32_t* colour = tileColour + 16 * (attr & 0x0F);
      const uint8_t code = VideoRAM[cell];
      uint8_t* out = rows + static_cast<size_t>(232 - 8 * r) * 4;
      if (plain[code] == unknown) plain[code] = plainValue(gfx.Tiles[code]);
      if (plain[code] != mixed) {
        uint32_t run[8];
        std::fill(std::begin(run), std::end(run), colour[plain[code] & 15]);
        for (int px = pxLo; px < pxHi; px++, out += stride) std::memcpy(out, run, sizeof run);
        continue;
      }
      // Pixel k of the run is tile row 7 - k, or row k when mirrored top-bottom;
      // run px is tile column px, or 7 - px when mirrored left-right.
      const uint8_t* src = gfx.Tiles[code].data() + ((attr & 0x80) ? 0 : 56);
      const ptrdiff_t down = (attr & 0x80) ? 8 : -8;
      for (int px = pxLo; px < pxHi; px++, out += stride) {
        const uint8_t* col = src + ((attr & 0x40) ? 7 - px : px);
        for (int k = 0; k < 8; k++) std::memcpy(out + 4 * k, &colour[col[k * down] & 15], 4);
      }
    }
  }
  if (!sprites) return;

  uint32_t palette[32];
  for (int i = 0; i < 32; i++) palette[i] = pack(gfx.Palette[i]);

  for (int k = FirstSprite; k <= LastSprite; k++) {
    const SpriteEntry e = Sprite(*this, k);
    const uint8_t* sprite = gfx.Sprites[e.Code].data();
    const uint8_t* lut = gfx.SprLUT.data() + 16 * e.Group();
    for (int sy = 0; sy < 16; sy++) {
      const int screenY = e.Top() + sy;
      if (screenY < 0 || screenY >= ScreenH) continue;
      const uint8_t* src = sprite + 16 * (e.FlipY() ? 15 - sy : sy);
      uint8_t* column = origin + static_cast<size_t>(ScreenH - 1 - screenY) * 4;
      for (int sx = 0; sx < 16; sx++) {
        const int row = (e.X + sx) & 0xFF;
        if (row < first || row >= last) continue;
        const uint8_t p = lut[src[e.FlipX() ? 15 - sx : sx] & 15] & 31;
        if (p == 0) continue;
        std::memcpy(column + static_cast<size_t>(row - first) * stride, &palette[p], 4);
      }
    }
  }
}

void CopyPicture(const Board& from, Board& to) {
  to.ColorRAM = from.ColorRAM;
  to.VideoRAM = from.VideoRAM;
  to.SpriteRAM = from.SpriteRAM;
}

}  // namespace zandik::board
