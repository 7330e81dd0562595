// The debug text printer's built-in bitmap font: printable ASCII 32 to 126,
// lower case included. Each glyph is 5 pixels wide and 8 tall (row 7 holds
// the descenders of g, j, p, q, y); characters advance by 6 pixels and lines
// by 10. A character outside the printable range prints as '?'.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zandik::platform::font {

inline constexpr int glyphW = 5;
inline constexpr int glyphH = 8;
inline constexpr int advance = 6;
inline constexpr int lineHeight = 10;
inline constexpr char first = ' ';
inline constexpr char last = '~';

// One row per byte, bit 4 the leftmost column.
using Glyph = std::array<uint8_t, glyphH>;

// The rows of character c (outside 32..126: those of '?').
Glyph Rows(char c);

// Calls set(x, y) for every lit pixel of text printed with its top-left
// corner at (x, y). A line feed returns to x and moves down one line.
template <class F>
void ForEachPixel(std::string_view text, int x, int y, F&& set) {
  int cx = x, cy = y;
  for (char c : text) {
    if (c == '\n') {
      cx = x;
      cy += lineHeight;
      continue;
    }
    const Glyph g = Rows(c);
    for (int r = 0; r < glyphH; r++) {
      for (int col = 0; col < glyphW; col++) {
        if (g[static_cast<size_t>(r)] & (0x10 >> col)) set(cx + col, cy + r);
      }
    }
    cx += advance;
  }
}

// Width and height in pixels of the block text covers.
struct Extent {
  int W = 0, H = 0;
};
Extent Measure(std::string_view text);

}  // namespace zandik::platform::font
