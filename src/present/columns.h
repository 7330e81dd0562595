// The landscape view's side columns: six pieces of the game's score area, each with
// its own background colour keyed to black, and the two divider lines (geometry.h
// has the places). The picture between them is drawn straight into the canvas by
// the board (present::Landscape).
//
// Everything here overwrites pixels; nothing blends. Operations clip to the images
// they are given, so a rectangle partly outside an image draws only its inside.
#pragma once

#include "image/image.h"
#include "present/geometry.h"

namespace zandik::present {

// Everything of the landscape canvas but the picture: background over both columns,
// the six pieces from `hud` (the upright picture without sprites), the dividers. Only
// the score rows of `hud` (0-15 and 248-255) are read.
void Columns(image::RGBA& canvas, const image::RGBA& hud);

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dst, turning the
// block's most frequent colour (all four channels compared) into Background and
// skipping destination columns outside [lo, hi). Among equally frequent colours
// the one met first in row-major order is the key. Returns the key colour, or
// transparent black when no source pixel of the block lies inside src.
image::Color keyBlit(image::RGBA& dst, const image::RGBA& src, int sx, int sy, int w, int h,
                     int dx, int dy, int lo, int hi);

// The two divider lines.
void dividers(image::RGBA& canvas);

}  // namespace zandik::present
