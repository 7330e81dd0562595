#include "dipui/font.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zandik::dipui {
namespace {

// Five rows of three pixels, top row first; bit 2 of a row is its left pixel.
struct Glyph {
  std::array<uint8_t, 5> Rows{};
};

struct GlyphSource {
  char Ch;
  const char* Rows;  // "###/#.#/..." top to bottom, '#' lit
};

// clang-format off
constexpr GlyphSource glyphSources[] = {
  {'0', "###/#.#/#.#/#.#/###"}, {'1', ".#./##./.#./.#./###"}, {'2', "###/..#/###/#../###"},
  {'3', "###/..#/###/..#/###"}, {'4', "#.#/#.#/###/..#/..#"}, {'5', "###/#../###/..#/###"},
  {'6', "###/#../###/#.#/###"}, {'7', "###/..#/..#/..#/..#"}, {'8', "###/#.#/###/#.#/###"},
  {'9', "###/#.#/###/..#/###"}, {'A', "###/#.#/###/#.#/#.#"}, {'B', "##./#.#/##./#.#/##."},
  {'C', "###/#../#../#../###"}, {'D', "##./#.#/#.#/#.#/##."}, {'E', "###/#../##./#../###"},
  {'F', "###/#../##./#../#.."}, {'G', "###/#../#.#/#.#/###"}, {'H', "#.#/#.#/###/#.#/#.#"},
  {'I', "###/.#./.#./.#./###"}, {'J', "..#/..#/..#/#.#/###"}, {'K', "#.#/#.#/##./#.#/#.#"},
  {'L', "#../#../#../#../###"}, {'M', "#.#/###/###/#.#/#.#"}, {'N', "##./#.#/#.#/#.#/#.#"},
  {'O', "###/#.#/#.#/#.#/###"}, {'P', "###/#.#/###/#../#.."}, {'Q', "###/#.#/#.#/###/..#"},
  {'R', "##./#.#/##./#.#/#.#"}, {'S', "###/#../###/..#/###"}, {'T', "###/.#./.#./.#./.#."},
  {'U', "#.#/#.#/#.#/#.#/###"}, {'V', "#.#/#.#/#.#/#.#/.#."}, {'W', "#.#/#.#/###/###/#.#"},
  {'X', "#.#/#.#/.#./#.#/#.#"}, {'Y', "#.#/#.#/.#./.#./.#."}, {'Z', "###/..#/.#./#../###"},
  {':', ".../.#./.../.#./..."}, {'-', ".../.../###/.../..."}, {'.', ".../.../.../.../.#."},
  {'/', "..#/..#/.#./#../#.."}, {'+', ".../.#./###/.#./..."}, {',', ".../.../.../.#./#.."},
  {'!', ".#./.#./.#./.../.#."}, {'?', "###/..#/.##/.../.#."}, {'%', "#.#/..#/.#./#../#.#"},
  {'(', ".#./#../#../#../.#."}, {')', ".#./..#/..#/..#/.#."}, {'\'', ".#./.#./.../.../..."},
  {'*', ".../#.#/.#./#.#/..."}, {'x', ".../#.#/.#./#.#/..."}, {' ', ".../.../.../.../..."},
};
// clang-format on

constexpr size_t glyphCount = std::size(glyphSources);
static_assert(glyphCount == 51);

constexpr Glyph parseGlyph(const char* s) {
  Glyph g;
  for (int r = 0; r < 5; ++r) {
    uint8_t bits = 0;
    for (int c = 0; c < 3; ++c) {
      if (s[r * 4 + c] == '#') bits |= static_cast<uint8_t>(4 >> c);
    }
    g.Rows[r] = bits;
  }
  return g;
}

// Every glyph is ASCII, so a 128-entry table finds one in a single index.
struct GlyphTable {
  std::array<Glyph, glyphCount> Glyphs{};
  std::array<int8_t, 128> Index{};
  int Question = 0;
};

constexpr GlyphTable buildGlyphs() {
  GlyphTable t;
  for (auto& i : t.Index) i = -1;
  for (size_t i = 0; i < glyphCount; ++i) {
    t.Glyphs[i] = parseGlyph(glyphSources[i].Rows);
    t.Index[static_cast<unsigned char>(glyphSources[i].Ch)] = static_cast<int8_t>(i);
    if (glyphSources[i].Ch == '?') t.Question = static_cast<int>(i);
  }
  return t;
}

constexpr GlyphTable glyphs = buildGlyphs();

constexpr char32_t replacement = 0xFFFD;

// Decodes the code point starting at s[i] into r and returns its length in bytes.
// A byte that does not begin a valid sequence (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short) decodes as one replacement character.
size_t decodeRune(std::string_view s, size_t i, char32_t& r) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b0 = b(0);
  const size_t left = s.size() - i;
  r = replacement;
  if (b0 < 0x80) {
    r = b0;
    return 1;
  }
  auto cont = [](unsigned char c, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return c >= lo && c <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !cont(b(1))) return 1;
    r = static_cast<char32_t>((b0 & 0x1F) << 6 | (b(1) & 0x3F));
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (left < 3 || !cont(b(1), lo, hi) || !cont(b(2))) return 1;
    r = static_cast<char32_t>((b0 & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (left < 4 || !cont(b(1), lo, hi) || !cont(b(2)) || !cont(b(3))) return 1;
    r = static_cast<char32_t>((b0 & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 |
                              (b(3) & 0x3F));
    return 4;
  }
  return 1;
}

const Glyph& glyphFor(char32_t r) {
  int i = r < 128 ? glyphs.Index[r] : -1;
  return glyphs.Glyphs[static_cast<size_t>(i < 0 ? glyphs.Question : i)];
}

size_t countRunes(std::string_view s) {
  size_t n = 0;
  char32_t r;
  for (size_t i = 0; i < s.size(); i += decodeRune(s, i, r)) ++n;
  return n;
}

// Fill over the intersection of [x0, x1) x [y0, y1) with the image, in 64-bit so
// that far-off coordinates cannot overflow.
void fillSpan(image::RGBA& img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, image::Color c) {
  x0 = std::max<int64_t>(x0, img.Rect.MinX);
  y0 = std::max<int64_t>(y0, img.Rect.MinY);
  x1 = std::min<int64_t>(x1, img.Rect.MaxX);
  y1 = std::min<int64_t>(y1, img.Rect.MaxY);
  if (x0 >= x1 || y0 >= y1) return;
  // The first row pixel by pixel, the others copied from it: the landscape view's
  // columns and the editor's background are whole blocks of one colour every frame.
  const uint8_t bytes[4] = {c.R, c.G, c.B, c.A};
  uint8_t* const first = &img.Pix[img.Offset(static_cast<int>(x0), static_cast<int>(y0))];
  uint8_t* p = first;
  for (int64_t x = x0; x < x1; ++x, p += 4) std::memcpy(p, bytes, 4);
  const size_t row = static_cast<size_t>(x1 - x0) * 4;
  for (int64_t y = y0 + 1; y < y1; ++y) {
    std::memcpy(&img.Pix[img.Offset(static_cast<int>(x0), static_cast<int>(y))], first, row);
  }
}

}  // namespace

bool In(const Rect& r, int x, int y) {
  return x >= r.X && y >= r.Y && int64_t{x} < int64_t{r.X} + r.W && int64_t{y} < int64_t{r.Y} + r.H;
}

int TextWidth(std::string_view text) {
  size_t n = countRunes(text);
  return n == 0 ? 0 : static_cast<int>(4 * n - 1);
}

void DrawText(image::RGBA& img, int x, int y, std::string_view text, image::Color c, int scale) {
  if (scale < 1) return;
  int64_t gx = x;
  const int64_t s = scale;
  const uint8_t ink[4] = {c.R, c.G, c.B, c.A};
  char32_t r;
  for (size_t i = 0; i < text.size(); gx += 4 * s) {
    // Nothing further along can land in the image once the pen is past its right edge.
    if (gx >= img.Rect.MaxX) return;
    i += decodeRune(text, i, r);
    if (gx + 3 * s <= img.Rect.MinX) continue;
    const Glyph& g = glyphFor(r);
    if (s == 1 && gx >= img.Rect.MinX && gx + 3 <= img.Rect.MaxX && y >= img.Rect.MinY &&
        int64_t{y} + 5 <= img.Rect.MaxY) {
      // The whole glyph is inside: its lit pixels are written straight.
      uint8_t* p = &img.Pix[img.Offset(static_cast<int>(gx), y)];
      for (int row = 0; row < 5; ++row, p += img.Stride) {
        const uint8_t bits = g.Rows[static_cast<size_t>(row)];
        for (int col = 0; col < 3; ++col) {
          if (bits & (4 >> col)) std::memcpy(p + 4 * col, ink, 4);
        }
      }
      continue;
    }
    for (int row = 0; row < 5; ++row) {
      const uint8_t bits = g.Rows[static_cast<size_t>(row)];
      if (bits == 0) continue;
      const int64_t py = int64_t{y} + row * s;
      for (int col = 0; col < 3; ++col) {
        if (bits & (4 >> col)) fillSpan(img, gx + col * s, py, gx + (col + 1) * s, py + s, c);
      }
    }
  }
}

void Fill(image::RGBA& img, const Rect& r, image::Color c) {
  if (r.W <= 0 || r.H <= 0) return;
  fillSpan(img, r.X, r.Y, int64_t{r.X} + r.W, int64_t{r.Y} + r.H, c);
}

void Outline(image::RGBA& img, const Rect& r, image::Color c) {
  // The rows span the width and the columns the height, each on its own: a rectangle
  // with no height still gets its rows Y and Y + H - 1, one with no width its columns.
  const int64_t x1 = int64_t{r.X} + r.W, y1 = int64_t{r.Y} + r.H;
  fillSpan(img, r.X, r.Y, x1, int64_t{r.Y} + 1, c);
  fillSpan(img, r.X, y1 - 1, x1, y1, c);
  fillSpan(img, r.X, r.Y, int64_t{r.X} + 1, y1, c);
  fillSpan(img, x1 - 1, r.Y, x1, y1, c);
}

void Box(image::RGBA& img, const Rect& r, image::Color fill, image::Color outline) {
  Fill(img, r, fill);
  Outline(img, r, outline);
}

void Centred(image::RGBA& img, const Rect& r, std::string_view text, int scale, image::Color c) {
  const int64_t w = int64_t{scale} * TextWidth(text);
  const int64_t x = r.X + (r.W - w) / 2;
  const int64_t y = r.Y + (r.H - int64_t{5} * scale) / 2;
  DrawText(img, static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
           static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)), text, c, scale);
}

namespace detail {

size_t wrapBreak(std::string_view text, int maxWidth) {
  if (TextWidth(text) <= maxWidth) return std::string_view::npos;
  // The width of the text before byte i is 4n - 1 for its n code points (0 for none).
  size_t best = std::string_view::npos;
  int64_t n = 0;
  char32_t r;
  for (size_t i = 0; i < text.size(); ++n) {
    const int64_t before = n == 0 ? 0 : 4 * n - 1;
    if (before > maxWidth) break;
    size_t len = decodeRune(text, i, r);
    if (r == U' ') best = i;
    i += len;
  }
  // A break at the very start would make an empty line and wrap forever.
  if (best == std::string_view::npos || best == 0) return std::string_view::npos;
  return best;
}

}  // namespace detail

std::vector<std::string> wrap(std::string_view text, int maxWidth) {
  std::vector<std::string> lines;
  wrapEach(text, maxWidth, [&](std::string_view piece) {
    lines.emplace_back(piece);
    return true;
  });
  return lines;
}

}  // namespace zandik::dipui
