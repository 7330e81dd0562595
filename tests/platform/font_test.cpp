/*
 * Checks the built-in bitmap font. Every printable character has a distinct glyph at most 5
 * columns wide, and only the space is blank. Other characters fall back to the question mark, a
 * line feed returns to the start column, and Measure sizes multi-line text.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <set>

namespace zandik::platform {
namespace {

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<font::Glyph> seen;
  for (char c = font::first; c <= font::last; c++) {
    const font::Glyph g = font::Rows(c);
    int lit = 0;
    for (uint8_t row : g) {
      // Bits above the low five would draw past the 5-column cell.
      EXPECT_EQ(row & ~0x1F, 0) << "glyph wider than 5 columns: " << c;
      for (int b = 0; b < 5; b++) lit += (row >> b) & 1;
    }
    EXPECT_EQ(lit == 0, c == ' ') << "character " << c;
    EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph for " << c;
  }
}

TEST(Font, UnprintableCharactersPrintAsQuestionMark) {
  for (char c : {'\t', '\x7f', '\x01', static_cast<char>(0xC3)}) {
    EXPECT_EQ(font::Rows(c), font::Rows('?'));
  }
}

TEST(Font, LineFeedReturnsToTheStartColumn) {
  int minX = 1000, maxY = 0;
  font::ForEachPixel("A\nA", 6, 6, [&](int x, int y) {
    // Rows from 16 down belong to the second line.
    if (y >= 16) minX = std::min(minX, x);
    maxY = std::max(maxY, y);
  });
  EXPECT_EQ(minX, 6);
  EXPECT_EQ(maxY, 6 + font::lineHeight + 6);  // 'A' reaches row 6
  // Width comes from the longest line, "abcd": four advances less one, the trailing column after
  // the last glyph.
  EXPECT_EQ(font::Measure("ab\nabcd").W, 4 * font::advance - 1);
  EXPECT_EQ(font::Measure("ab\nabcd").H, font::lineHeight + font::glyphH);
  EXPECT_EQ(font::Measure("").H, 0);
}

}  // namespace
}  // namespace zandik::platform
