// Test reference: the board's frame as the board scans it, sideways (256 x 224), drawn
// one pixel at a time straight from the hardware description, and the quarter turns
// between that frame and the upright picture the player sees.
//
// The program never makes the sideways frame: it draws upright, straight into its
// canvases (Board::RenderUpright). The tests hold that drawing against this one, and
// the long-run hashes of the sideways frames, taken before the upright drawing
// existed, are checked through RotateBack.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/gfx.h"
#include "image/image.h"

namespace zandik::testing {

// The board's frame with or without sprites into img, which must hold the points
// (0, 0) to (255, 223); nothing is cleared first, the tiles cover every pixel.
// Pixel values, lookups and palette indexes are masked to their tables' sizes, as a
// hand-made Gfx may hold anything.
inline void Render(const board::Board& b, const board::Gfx& g, image::RGBA& img, bool sprites) {
  auto colour = [&g](int index) {
    image::Color c = g.Palette[static_cast<size_t>(index & 31)];
    c.A = 255;  // the board's colours are opaque whatever a palette entry says
    return c;
  };
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 32; c++) {
      const int code = b.VideoRAM[32 * r + c], attr = b.ColorRAM[32 * r + c];
      for (int py = 0; py < 8; py++) {
        const int y = 8 * r + py - 16;
        if (y < 0 || y >= 224) continue;
        const int ty = (attr & 0x80) ? 7 - py : py;
        for (int px = 0; px < 8; px++) {
          const int tx = (attr & 0x40) ? 7 - px : px;
          const int v = g.Tiles[code][8 * ty + tx] & 15;
          img.Set(8 * c + px, y, colour(g.TileLUT[16 * (attr & 15) + v]));
        }
      }
    }
  if (!sprites) return;
  for (int k = 8; k < 32; k++) {
    const int i = 2 * k;
    const int x = b.SpriteRAM[0][i], code = b.SpriteRAM[0][i + 1] & 0x3F;
    const int attr = b.SpriteRAM[1][i], y = b.SpriteRAM[1][i + 1];
    for (int sy = 0; sy < 16; sy++) {
      const int row = sy + 224 - y;
      if (row < 0 || row >= 224) continue;
      const int ty = (attr & 0x80) ? 15 - sy : sy;
      for (int sx = 0; sx < 16; sx++) {
        const int tx = (attr & 0x40) ? sx : 15 - sx;
        const int p = g.SprLUT[16 * (attr & 15) + (g.Sprites[code][16 * ty + tx] & 15)] & 31;
        if (p != 0) img.Set((x + sx) & 0xFF, row, colour(p));
      }
    }
  }
}

// The sideways frame as a new 256 x 224 image.
inline image::RGBA Render(const board::Board& b, const board::Gfx& g, bool sprites) {
  image::RGBA img(256, 224);
  Render(b, g, img, sprites);
  return img;
}

// The 256 x 224 src turned 90 degrees clockwise into the 224 x 256 dst: source point
// (i, 223 - j) goes to destination point (j, i).
inline void Rotate(const image::RGBA& src, image::RGBA& dst) {
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 224; j++) dst.Set(j, i, src.At(i, 223 - j));
}

inline image::RGBA Rotate(const image::RGBA& src) {
  image::RGBA dst(224, 256);
  Rotate(src, dst);
  return dst;
}

// The other way: the 224 x 256 upright src back into the 256 x 224 sideways dst.
inline void RotateBack(const image::RGBA& src, image::RGBA& dst) {
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 224; j++) dst.Set(i, 223 - j, src.At(j, i));
}

inline image::RGBA RotateBack(const image::RGBA& src) {
  image::RGBA dst(256, 224);
  RotateBack(src, dst);
  return dst;
}

}  // namespace zandik::testing
