// Test reference: the landscape canvas composed step by step from whole upright
// pictures, in the order the view is described: background over everything, the
// picture's middle rows copied into the centre, the six colour-keyed score pieces
// into the columns, the two dividers.
//
// The program composes the canvas differently (present::Landscape draws the picture
// straight into its place and fills only the columns); the tests hold it against
// this one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dipui/font.h"
#include "image/image.h"
#include "present/columns.h"
#include "present/geometry.h"

namespace zandik::testing {

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dst exactly, alpha
// included, reduced to the part that lies inside both images. A block moved within
// one image may overlap itself.
inline void Blit(image::RGBA& dst, const image::RGBA& src, int sx, int sy, int w, int h, int dx, int dy) {
  // Clipping runs in 64 bits so that no coordinate a caller passes can overflow.
  int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
  int64_t cut = std::max<int64_t>({0, src.Rect.MinX - x0, dst.Rect.MinX - x1});
  x0 += cut, x1 += cut, cw -= cut;
  cut = std::max<int64_t>({0, src.Rect.MinY - y0, dst.Rect.MinY - y1});
  y0 += cut, y1 += cut, ch -= cut;
  cw = std::min<int64_t>({cw, src.Rect.MaxX - x0, dst.Rect.MaxX - x1});
  ch = std::min<int64_t>({ch, src.Rect.MaxY - y0, dst.Rect.MaxY - y1});
  if (cw <= 0 || ch <= 0) return;
  const size_t bytes = static_cast<size_t>(cw) * 4;
  // Moved down within one image: bottom-up, each row with memmove.
  const bool upward = &dst == &src && y1 > y0;
  for (int64_t k = 0; k < ch; k++) {
    const int64_t i = upward ? ch - 1 - k : k;
    std::memmove(&dst.Pix[dst.Offset(static_cast<int>(x1), static_cast<int>(y1 + i))],
                 &src.Pix[src.Offset(static_cast<int>(x0), static_cast<int>(y0 + i))], bytes);
  }
}

// Background over the whole canvas and the picture's middle rows in the centre.
inline void frame(image::RGBA& canvas, const image::RGBA& up) {
  dipui::Fill(canvas, {0, 0, present::LandscapeW, present::LandscapeH}, present::Background);
  Blit(canvas, up, 0, present::PictureTop, present::PictureW, present::LandscapeH, present::PictureX, 0);
}

// The whole canvas from the upright picture `up` and the upright score layer `hud`
// (the same frame without sprites).
inline void Landscape(image::RGBA& canvas, const image::RGBA& up, const image::RGBA& hud) {
  frame(canvas, up);
  for (const present::Piece& p : present::Pieces)
    present::keyBlit(canvas, hud, p.X, p.Y, p.W, p.H, p.DX, p.DY, p.Lo, p.Hi);
  present::dividers(canvas);
}

}  // namespace zandik::testing
