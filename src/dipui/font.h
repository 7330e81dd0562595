// The 3 x 5 pixel font and the rectangle primitives the editor, the DIP button,
// the statistics panels and the toast draw with.
//
// Everything draws into CPU-side RGBA buffers (image::RGBA), writes the colour's
// four bytes over each pixel (no blending, alpha stored as given) and clips to the
// buffer's rectangle: pixels outside it are skipped, never an error.
//
// The font has 51 glyphs: digits, capital letters, a lower-case x and a little
// punctuation. Text is walked as UTF-8 code points; every byte that does not start
// a valid sequence counts as one replacement character, and anything outside the
// table is drawn with the question-mark glyph. Each code point advances 4 pixels
// per unit of scale, so n code points are 4n - 1 pixels wide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"

namespace zandik::dipui {

// A rectangle in image coordinates: (X, Y) top-left, W x H pixels.
struct Rect {
  int X = 0, Y = 0, W = 0, H = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// True when X <= x < X + W and Y <= y < Y + H.
bool In(const Rect& r, int x, int y);

// Draws text with the first glyph's top-left pixel at (x, y); each font pixel is a
// scale x scale block. A scale below 1 draws nothing. Unlit pixels are left alone.
void DrawText(image::RGBA& img, int x, int y, std::string_view text, image::Color c, int scale);

// Width in pixels at scale 1: 0 for empty text, otherwise 4 x code points - 1.
int TextWidth(std::string_view text);

// Sets every pixel of r; an empty or negative rectangle draws nothing.
void Fill(image::RGBA& img, const Rect& r, image::Color c);

// Sets the one-pixel border of r: rows Y and Y + H - 1 for x from X to X + W - 1, and
// columns X and X + W - 1 for y from Y to Y + H - 1. The rows need only a positive
// width and the columns only a positive height.
void Outline(image::RGBA& img, const Rect& r, image::Color c);

// Fill, then Outline.
void Box(image::RGBA& img, const Rect& r, image::Color fill, image::Color outline);

// Draws text centred in r: x = X + (W - scale x width) / 2, y = Y + (H - 5 x scale) / 2,
// both truncated toward zero, so text wider than r starts left of it.
void Centred(image::RGBA& img, const Rect& r, std::string_view text, int scale, image::Color c);

// Splits text into lines no wider than maxWidth at scale 1, breaking only at spaces
// (U+0020; the breaking space is dropped). A piece with no usable space stays whole
// even when too wide. Always at least one line; empty text gives one empty line.
std::vector<std::string> wrap(std::string_view text, int maxWidth);

// wrap without the allocations: calls line(piece) for each line in order. The
// pieces are views into text. Returns early when line returns false.
template <class F>
void wrapEach(std::string_view text, int maxWidth, F&& line);

namespace detail {
// Byte position of the space that ends the next wrapped line of text, or npos when
// the rest of text is the last line.
size_t wrapBreak(std::string_view text, int maxWidth);
}  // namespace detail

template <class F>
void wrapEach(std::string_view text, int maxWidth, F&& line) {
  for (;;) {
    size_t cut = detail::wrapBreak(text, maxWidth);
    if (cut == std::string_view::npos) {
      line(text);
      return;
    }
    if (!line(text.substr(0, cut))) return;
    text.remove_prefix(cut + 1);
  }
}

}  // namespace zandik::dipui
