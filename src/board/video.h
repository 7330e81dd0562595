// Video rendering: the board's tilemap and sprites into an RGBA picture.
//
// The monitor stands on its side, so the board draws a 256 x 224 picture that the
// cabinet turns upright. The board has no scrolling and no screen flip.
//
// Tile layer: a 32 x 32 map of 8 x 8 tiles, code in VideoRAM, attribute in ColorRAM
// (bits 0-3 colour group, bit 6 mirror left-right, bit 7 mirror top-bottom). Map row
// r lands on screen rows 8r - 16 ... 8r - 9, so rows 0, 1, 30 and 31 are never seen.
// Tiles are opaque: every one of the 256 x 224 pixels is written.
//
// Sprite layer: entries 8-31 of the two SpriteRAM banks (entries 0-7 are not
// scanned), byte pair 2k of each bank:
//   bank 0: X (left column), code (bits 0-5)
//   bank 1: attributes (bits 0-3 colour group, bit 6 orientation, bit 7 mirror
//           top-bottom), Y (first row at screen row 224 - Y)
// With bit 6 clear a sprite appears mirrored relative to its ROM image. Columns
// wrap from 255 to 0, rows do not wrap. A pixel whose looked-up palette index is 0
// is transparent. Later entries are drawn over earlier ones.
//
// Board::Render and Board::RenderHUD (declared with the board) draw a frame with
// and without sprites; Rotate turns the picture upright.
#pragma once

#include "board/gfx.h"
#include "image/image.h"

namespace zandik::board {

// Size of the board's picture before rotation.
inline constexpr int ScreenW = 256;
inline constexpr int ScreenH = 224;

// Copies the 256 x 224 picture src into the 224 x 256 dst turned 90 degrees
// clockwise: source point (i, 223 - j) goes to destination point (j, i). Does
// nothing when either image lacks those points.
void Rotate(const image::RGBA& src, image::RGBA& dst);

}  // namespace zandik::board
