// The landscape view's canvas.
//
// The upright game picture is 224 x 256, taller than most windows are wide, so the
// landscape view shows its middle 224 rows between two side columns. The score area
// (the picture's top 16 and bottom 8 rows, taken from the sprite-free layer) is cut
// into six pieces that go into the columns, each with its own background colour
// keyed to black, and two thin dark blue lines separate columns and picture:
//
//   x 0-85    left column       x 87-310  picture rows 16-239    x 312-397  right column
//   x 86      divider           x 311     divider
//
// Everything here overwrites pixels; nothing blends. Operations clip to the images
// they are given, so a rectangle partly outside an image draws only its inside.
#pragma once

#include <array>
#include <cstdint>

#include "image/image.h"

namespace zandik::video {

inline constexpr int CanvasW = 398;
inline constexpr int CanvasH = 224;

inline constexpr int LeftX = 0;       // left column, 86 wide
inline constexpr int ColumnW = 86;
inline constexpr int LeftDividerX = 86;
inline constexpr int PictureX = 87;   // where the upright picture's column 0 lands
inline constexpr int PictureW = 224;
inline constexpr int PictureTop = 16; // first upright row shown
inline constexpr int RightDividerX = 311;
inline constexpr int RightX = 312;    // right column, 86 wide

inline constexpr image::Color Background{0, 0, 0, 255};
inline constexpr image::Color DividerColor{30, 40, 90, 255};

// The DIP SWITCHES button in the left column's bottom, in canvas coordinates.
inline constexpr int ButtonX = 3, ButtonY = 205, ButtonW = 80, ButtonH = 16;

// One score piece: source rectangle in the upright score layer, destination
// top-left on the canvas, and the canvas columns [Lo, Hi) it may draw into.
struct Piece {
  int X, Y, W, H;
  int DX, DY;
  int Lo, Hi;
};

// In drawing order. 1, 3 and 4 are the top 16 rows cut 72 + 80 + 72; 5, 2 and 6
// the bottom 8 rows cut 88 + 56 + 80. Piece 4 starts 7 columns left of the right
// column and piece 5 runs 2 columns past the canvas: their overhang is not drawn.
inline constexpr std::array<Piece, 6> Pieces = {{
    {0, 0, 72, 16, 0, 4, 0, 86},
    {88, 248, 56, 8, 6, 192, 0, 86},
    {72, 0, 80, 16, 314, 4, 312, 398},
    {152, 0, 72, 16, 305, 24, 312, 398},
    {0, 248, 88, 8, 312, 190, 312, 398},
    {144, 248, 80, 8, 314, 204, 312, 398},
}};

// Composes the whole canvas from the upright picture `up` and the upright score
// layer `hud` (the same frame without sprites): frame, the six pieces, dividers.
void Landscape(image::RGBA& canvas, const image::RGBA& up, const image::RGBA& hud);

// Everything of the canvas but the picture, for a picture drawn there by other means:
// background over both columns, the six pieces from `hud`, the dividers. Only the
// score rows of `hud` (0-15 and 248-255) are read.
void Columns(image::RGBA& canvas, const image::RGBA& hud);

// Background over the whole canvas and the picture's middle rows in the centre.
void frame(image::RGBA& canvas, const image::RGBA& up);

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dst, turning the
// block's most frequent colour (all four channels compared) into Background and
// skipping destination columns outside [lo, hi). Among equally frequent colours
// the one met first in row-major order is the key. Returns the key colour, or
// transparent black when no source pixel of the block lies inside src.
image::Color keyBlit(image::RGBA& dst, const image::RGBA& src, int sx, int sy, int w, int h,
                     int dx, int dy, int lo, int hi);

// The two divider lines.
void dividers(image::RGBA& canvas);

// Sets every pixel of the w x h rectangle at (x, y) to c.
void Fill(image::RGBA& img, int x, int y, int w, int h, image::Color c);

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dst exactly, alpha included.
void Blit(image::RGBA& dst, const image::RGBA& src, int sx, int sy, int w, int h, int dx, int dy);

}  // namespace zandik::video
