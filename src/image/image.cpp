/*
 * Sizes an RGBA buffer at the origin, clamping a negative width or height to zero.
 */
#include "image/image.h"

namespace zandik::image {

RGBA::RGBA(int w, int h)
    : Pix(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * 4),
      Stride((w > 0 ? w : 0) * 4),
      Rect{0, 0, w > 0 ? w : 0, h > 0 ? h : 0} {}

}  // namespace zandik::image
