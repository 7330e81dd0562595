#include "dipui/font.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zandik::dipui {
namespace {

constexpr image::Color ink{255, 255, 255, 255};
constexpr image::Color paper{0, 0, 0, 255};
constexpr image::Color red{200, 10, 20, 128};

image::RGBA blank(int w, int h) {
  image::RGBA img(w, h);
  Fill(img, {0, 0, w, h}, paper);
  return img;
}

// The image as rows of '#' (ink) and '.' (anything else), for comparing glyphs.
std::vector<std::string> picture(const image::RGBA& img, image::Color c = ink) {
  std::vector<std::string> rows;
  for (int y = 0; y < img.Height(); ++y) {
    std::string row;
    for (int x = 0; x < img.Width(); ++x) row += img.At(x, y) == c ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

int count(const image::RGBA& img, image::Color c) {
  int n = 0;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) n += img.At(x, y) == c;
  return n;
}

TEST(Font, TextWidthCountsCodePoints) {
  struct Case {
    std::string text;
    int width;
  } cases[] = {
      {"", 0},
      {"A", 3},
      {"RESET", 19},
      {"1 COIN 1 CREDIT", 59},
      {"\xC3\xA9", 3},               // é: one code point of two bytes
      {"\xE2\x82\xAC" "5", 7},       // euro sign and a digit
      {"\xF0\x9F\x98\x80", 3},       // four-byte emoji
      {"\x80\x80", 7},               // two stray continuation bytes: two replacements
      {"\xC3", 3},                   // sequence cut short
      {"\xE2\x82", 7},               // cut short after two bytes: each byte on its own
      {"\xC0\xAF", 7},               // overlong '/'
      {"\xED\xA0\x80", 11},          // surrogate half
      {"\xF4\x90\x80\x80", 15},      // beyond U+10FFFF
      {"A\xFF" "B", 11},
  };
  for (const auto& c : cases) EXPECT_EQ(TextWidth(c.text), c.width) << c.text;
}

TEST(Font, GlyphsDrawAtScaleOneAndTwo) {
  auto img = blank(12, 12);
  DrawText(img, 1, 1, "4x", ink, 1);
  std::vector<std::string> want = {
      "............",  //
      ".#.#........",  //
      ".#.#.#.#....",  //
      ".###..#.....",  //
      "...#.#.#....",  //
      "...#........",  //
  };
  auto got = picture(img);
  got.resize(6);
  EXPECT_EQ(got, want);

  auto big = blank(8, 11);
  DrawText(big, 1, 0, "7", red, 2);
  want = {
      ".######.", ".######.", ".....##.", ".....##.", ".....##.",
      ".....##.", ".....##.", ".....##.", ".....##.", ".....##.", "........",
  };
  EXPECT_EQ(picture(big, red), want);
}

TEST(Font, LookalikesShareGlyphsAndUnknownsFallBackToQuestionMark) {
  auto draw = [](std::string_view s) {
    auto img = blank(3, 5);
    DrawText(img, 0, 0, s, ink, 1);
    return picture(img);
  };
  EXPECT_EQ(draw("0"), draw("O"));
  EXPECT_EQ(draw("5"), draw("S"));
  EXPECT_EQ(draw("*"), draw("x"));
  EXPECT_NE(draw("X"), draw("x"));
  const auto question = draw("?");
  EXPECT_EQ(question, (std::vector<std::string>{"###", "..#", ".##", "...", ".#."}));
  for (std::string s : {"a", "z", "\xC3\xA9", "\xFF", "\xEF\xBF\xBD", "#", "\t", "~"})
    EXPECT_EQ(draw(s), question) << s;
  EXPECT_EQ(count([] { auto i = blank(3, 5); DrawText(i, 0, 0, " ", ink, 1); return i; }(), ink), 0);
}

TEST(Font, EveryCharacterAdvancesFourPixelsPerScale) {
  // An unknown character, a space and an invalid byte still take their place.
  auto a = blank(40, 12), b = blank(40, 12);
  DrawText(a, 0, 0, "a \xFF" "1", ink, 2);
  DrawText(b, 24, 0, "1", ink, 2);
  Fill(a, {0, 0, 24, 12}, paper);
  EXPECT_EQ(a.Pix, b.Pix);
}

TEST(Font, TextClipsAtEveryEdge) {
  // "8" drawn at every offset around a 6 x 7 image, at scale 1 and 2, must show exactly
  // the part of it a large canvas shows there; the sanitizers guard the writes outside.
  for (int scale : {1, 2}) {
    for (int x = -8; x <= 8; ++x) {
      for (int y = -11; y <= 11; ++y) {
        auto full = blank(30, 30);
        DrawText(full, x + 12, y + 12, "8", ink, scale);
        auto img = blank(6, 7);
        DrawText(img, x, y, "8", ink, scale);
        for (int py = 0; py < 30; ++py)
          for (int px = 0; px < 30; ++px) {
            int ix = px - 12, iy = py - 12;
            bool inside = ix >= 0 && ix < 6 && iy >= 0 && iy < 7;
            if (inside) {
              ASSERT_EQ(img.At(ix, iy), full.At(px, py)) << x << "," << y << " s" << scale;
            }
          }
      }
    }
  }
  // Far-off positions and long runs off the right edge are harmless.
  auto img = blank(4, 4);
  DrawText(img, 2147483600, 0, std::string(100, '8'), ink, 2);
  DrawText(img, -2147483600, -2147483600, "88", ink, 2);
  DrawText(img, 0, 0, "8", ink, 0);
  EXPECT_EQ(count(img, ink), 0);
}

TEST(Font, TextOnImageNotAtOrigin) {
  image::RGBA img;
  img.Rect = {10, 20, 14, 25};
  img.Stride = 4 * 4;
  img.Pix.assign(static_cast<size_t>(img.Stride) * 5, 0);
  DrawText(img, 11, 20, "1", ink, 1);
  EXPECT_EQ(img.At(12, 20), ink);
  EXPECT_EQ(img.At(11, 21), ink);
  EXPECT_EQ(img.At(11, 20), image::Color{});
  EXPECT_EQ(img.At(13, 24), ink);
}

TEST(Primitives, FillClipsToTheImage) {
  // Every pixel inside both the rectangle and the image, and no other; the image's
  // other rows are copies of its first, so a wrong row length shows on every row.
  struct Case {
    Rect r;
    int inside;  // pixels of the 4 x 3 image that get the colour
  } cases[] = {
      {{0, 0, 4, 3}, 12}, {{1, 1, 2, 1}, 2}, {{-2, -1, 4, 3}, 4}, {{3, 2, 10, 10}, 1},
      {{4, 0, 2, 3}, 0},  {{0, 0, 0, 3}, 0}, {{0, 0, -5, 3}, 0},   {{1, 0, 2, 3}, 6},
  };
  for (const Case& c : cases) {
    auto img = blank(4, 3);
    Fill(img, c.r, red);
    int n = 0;
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 4; x++) {
        const bool in = x >= c.r.X && x < c.r.X + c.r.W && y >= c.r.Y && y < c.r.Y + c.r.H;
        EXPECT_EQ(img.At(x, y), in ? red : paper) << c.r.X << "," << c.r.Y << " at " << x << "," << y;
        n += in;
      }
    EXPECT_EQ(n, c.inside);
  }
}

TEST(Primitives, FillOutlineBoxAndDegenerateRectangles) {
  auto img = blank(8, 6);
  Fill(img, {-2, 4, 4, 10}, red);  // clipped to (0,4)-(2,6)
  EXPECT_EQ(count(img, red), 4);
  EXPECT_EQ(img.At(1, 5), red);
  EXPECT_EQ(img.At(1, 5).A, 128);  // alpha is stored, not blended

  for (Rect r : {Rect{1, 1, 0, 3}, Rect{1, 1, 3, 0}, Rect{1, 1, -2, 3}, Rect{1, 1, 3, -1}}) {
    auto e = blank(8, 6);
    Fill(e, r, ink);
    EXPECT_EQ(count(e, ink), 0) << r.X << "," << r.Y << "," << r.W << "," << r.H;
  }

  // Outline's rows need only a width and its columns only a height, so a flat or
  // narrow rectangle still leaves the border lines its size reaches.
  struct Flat {
    Rect r;
    std::vector<std::string> want;
  };
  const Flat flats[] = {
      {{1, 2, 0, 3}, {"........", "........", "##......", "##......", "##......", "........"}},
      {{1, 2, 3, 0}, {"........", ".###....", ".###....", "........", "........", "........"}},
      {{3, 1, -2, 3}, {"........", "#..#....", "#..#....", "#..#....", "........", "........"}},
      {{1, 2, 3, -1}, {".###....", "........", ".###....", "........", "........", "........"}},
      {{1, 2, 0, 0}, {"........", "........", "........", "........", "........", "........"}},
  };
  for (const Flat& f : flats) {
    auto e = blank(8, 6);
    Outline(e, f.r, ink);
    EXPECT_EQ(picture(e), f.want) << f.r.X << "," << f.r.Y << "," << f.r.W << "," << f.r.H;
  }

  auto o = blank(8, 6);
  Box(o, {1, 1, 5, 4}, red, ink);
  EXPECT_EQ(picture(o), (std::vector<std::string>{"........", ".#####..", ".#...#..", ".#...#..",
                                                  ".#####..", "........"}));
  EXPECT_EQ(picture(o, red)[2], "..###...");

  auto thin = blank(8, 6);
  Outline(thin, {2, 3, 4, 1}, ink);  // one pixel high: top and bottom are one row
  Outline(thin, {7, 0, 1, 2}, ink);  // one pixel wide
  EXPECT_EQ(picture(thin), (std::vector<std::string>{".......#", ".......#", "........", "..####..",
                                                     "........", "........"}));

  auto edge = blank(4, 4);
  Outline(edge, {-1, -1, 6, 6}, ink);  // the whole border lies outside
  EXPECT_EQ(count(edge, ink), 0);
  Outline(edge, {2, 2, 100, 100}, ink);
  EXPECT_EQ(count(edge, ink), 3);
}

TEST(Primitives, InExcludesRightAndBottomEdges) {
  Rect r{14, 38, 106, 30};
  EXPECT_TRUE(In(r, 14, 38));
  EXPECT_TRUE(In(r, 119, 67));
  EXPECT_FALSE(In(r, 120, 38));
  EXPECT_FALSE(In(r, 14, 68));
  EXPECT_FALSE(In(r, 13, 40));
  EXPECT_FALSE(In({0, 0, 0, 5}, 0, 0));
  EXPECT_FALSE(In({2147483647, 0, 1, 1}, -2147483647 - 1, 0));
  EXPECT_TRUE(In({2147483600, 0, 2147483647, 1}, 2147483646, 0));
}

TEST(Primitives, CentredPlacesTextByTruncatingDivision) {
  // "RESET" is 19 wide: at scale 2 in 112 x 18 it starts at X + 37, Y + 4.
  auto img = blank(140, 40);
  Centred(img, {14, 10, 112, 18}, "RESET", 2, ink);
  int minX = 999, minY = 999, maxX = -1, maxY = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 140; ++x)
      if (img.At(x, y) == ink) {
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 51);
  EXPECT_EQ(minY, 14);
  EXPECT_EQ(maxX, 51 + 37);
  EXPECT_EQ(maxY, 23);

  // Wider than the box: (4 - 11) / 2 = -3 (toward zero), so it starts at X - 3.
  auto wide = blank(20, 10);
  Centred(wide, {8, 2, 4, 6}, "AAA", 1, ink);
  EXPECT_EQ(wide.At(5, 2), ink);
  EXPECT_EQ(wide.At(4, 2), paper);
  // (6 - 5) / 2 = 0 rows down; odd slack rounds toward the top-left.
  Centred(wide, {0, 2, 4, 6}, "1", 1, ink);
  EXPECT_EQ(wide.At(1, 2), ink);
}

TEST(Wrap, Cases) {
  const std::string s61(61, 'A');
  const std::string s62(62, 'A');
  // 70 characters whose last space leaves exactly 61 before it, then a shorter tail.
  const std::string words = std::string(30, 'B') + " " + std::string(30, 'C') + " " + "DDDDDDDD";
  struct Case {
    std::string text;
    int max;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 244, {""}},
      {"", -5, {""}},
      {s61, 244, {s61}},  // 243 wide: fits
      {s62, 244, {s62}},  // too wide and no space: kept whole
      {words, 244, {std::string(30, 'B') + " " + std::string(30, 'C'), "DDDDDDDD"}},
      {"AB CD EF", 11, {"AB", "CD", "EF"}},
      {"AB CD EF", 19, {"AB CD", "EF"}},
      {" ABCDEF", 11, {" ABCDEF"}},           // the only space is at the start
      {"ABCDEF GH", 11, {"ABCDEF GH"}},       // the first piece cannot fit anywhere
      {"AB  CD", 15, {"AB ", "CD"}},          // two spaces: the first stays as trailing space
      {"AB  CD", 7, {"AB", " CD"}},           // only the first space fits: the next line starts with one
      {"ABC DEF GHIJKLMNOP Q", 15, {"ABC", "DEF", "GHIJKLMNOP Q"}},
      {"\xC3\xA9\xC3\xA9 \xC3\xA9", 7, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.max), c.lines) << c.text << " @" << c.max;
}

TEST(Wrap, PiecesRejoinAndFitWhereASpaceAllows) {
  // Random texts of spaces, letters and stray UTF-8 bytes: joining the lines with
  // the dropped spaces gives the text back, and a line is too wide only when no
  // space in it could have broken it.
  std::mt19937 rng(7);
  const char alphabet[] = {' ', ' ', 'A', 'B', '\xC3', '\xA9', '\xFF', '\x80'};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
    const int max = static_cast<int>(rng() % 40) - 3;
    const auto lines = wrap(text, max);
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? " " : "") + lines[i];
    ASSERT_EQ(joined, text) << max;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_LE(TextWidth(lines[i]), max);
      EXPECT_FALSE(lines[i].empty());
    }
    const std::string& last = lines.back();
    if (TextWidth(last) > max) {
      const size_t sp = last.find(' ', 1);
      EXPECT_TRUE(sp == std::string::npos || TextWidth(last.substr(0, sp)) > max) << text << " @" << max;
    }
  }
}

}  // namespace
}  // namespace zandik::dipui
