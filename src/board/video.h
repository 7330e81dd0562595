// Video rendering: the board's tilemap and sprites as the upright picture.
//
// The monitor stands on its side. The board scans a 256 x 224 frame (ScreenW x
// ScreenH, "screen" coordinates below), which the player sees turned 90 degrees
// clockwise: upright point (j, i) shows screen point (i, 223 - j), so the upright
// picture is 224 x 256 and screen column i is its row i. The board has no scrolling
// and no screen flip.
//
// Tile layer: a 32 x 32 map of 8 x 8 tiles, code in VideoRAM, attribute in ColorRAM
// (bits 0-3 colour group, bit 6 mirror left-right, bit 7 mirror top-bottom, both in
// screen coordinates). Map row r lands on screen rows 8r - 16 ... 8r - 9, so rows 0,
// 1, 30 and 31 are never seen. Tiles are opaque: every pixel is written.
//
// Sprite layer: entries 8-31 of the two SpriteRAM banks (entries 0-7 are not
// scanned), decoded by Sprite below. With bit 6 clear a sprite appears mirrored
// relative to its ROM image. Screen columns wrap from 255 to 0, rows do not wrap. A
// pixel whose looked-up palette index is 0 is transparent. Later entries are drawn
// over earlier ones.
//
// Board::RenderUpright (declared with the board) draws any band of upright rows
// straight into a canvas, with or without sprites: the classic picture, the
// landscape view's middle and its score rows all come from it, and no sideways
// picture is ever made.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/gfx.h"
#include "image/image.h"

namespace zandik::board {

// Size of the frame the board scans, in screen coordinates (before the turn).
inline constexpr int ScreenW = 256;
inline constexpr int ScreenH = 224;

// The sprite entries the board scans, in drawing order.
inline constexpr int FirstSprite = 8;
inline constexpr int LastSprite = 31;

// One sprite entry: byte pair 2k of each SpriteRAM bank.
//   bank 0: X (the sprite's left screen column), code (bits 0-5; 6-7 ignored)
//   bank 1: attributes (bits 0-3 colour group, bit 6 orientation, bit 7 mirror
//           top-bottom; 4-5 ignored), Y (first row at screen row 224 - Y)
struct SpriteEntry {
  uint8_t X = 0;
  uint8_t Code = 0;  // 0-63
  uint8_t Attr = 0;
  uint8_t Y = 0;
  int Group() const { return Attr & 0x0F; }
  // Mirrored left-right relative to the ROM image: bit 6 clear.
  bool FlipX() const { return (Attr & 0x40) == 0; }
  bool FlipY() const { return (Attr & 0x80) != 0; }
  // Screen row of the sprite's first row; may lie outside 0-223.
  int Top() const { return ScreenH - Y; }
};

// Entry k of the sprite banks (any k from 0 to 127).
inline SpriteEntry Sprite(const Board& b, int k) {
  const int i = 2 * k;
  return {b.SpriteRAM[0][i], static_cast<uint8_t>(b.SpriteRAM[0][i + 1] & 0x3F), b.SpriteRAM[1][i],
          b.SpriteRAM[1][i + 1]};
}

// Copies everything a picture is drawn from (the tile codes and attributes and both
// sprite banks) from one board into another, so that `to` renders what `from` shows
// now. The rest of `to` is left alone.
void CopyPicture(const Board& from, Board& to);

}  // namespace zandik::board
