/*
 * Checks the statistics panels, the toast and the number formats by drawing onto a canvas filled
 * with a known background and scanning its pixels. rowsWith lists the rows that hold a colour
 * inside a column band. lineTops turns those rows into the top row of each text line. rightmost
 * finds where a colour ends, which shows right alignment. The tests compare these positions with
 * fixed layouts for a game in progress, an assisted game, the idle state, bar fills and toast
 * boxes.
 */
#include "stats/panels.h"

#include <gtest/gtest.h>

#include <string>

#include "dipui/font.h"

namespace zandik::stats {
namespace {

// Every canvas starts in this colour, so a pixel still holding it was not drawn over; the bar and
// toast tests check edges this way.
constexpr image::Color kBack{1, 2, 3, 255};

image::RGBA canvas(int w = 398, int h = 224) {
  image::RGBA img(w, h);
  dipui::Fill(img, {0, 0, w, h}, kBack);
  return img;
}

// The rows of img that hold at least one pixel of colour c within columns [x0, x1).
std::vector<int> rowsWith(const image::RGBA& img, image::Color c, int x0, int x1) {
  std::vector<int> rows;
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = x0; x < x1; ++x) {
      if (img.At(x, y) == c) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

// First rows of each run of consecutive rows: where the text lines start.
std::vector<int> lineTops(const std::vector<int>& rows) {
  std::vector<int> tops;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i] != rows[i - 1] + 1) tops.push_back(rows[i]);
  }
  return tops;
}

// Returns the largest x in [x0, x1) with colour c in rows [y0, y1), or -1 when no pixel matches.
int rightmost(const image::RGBA& img, image::Color c, int y0, int y1, int x0, int x1) {
  int best = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (img.At(x, y) == c) best = std::max(best, x);
  return best;
}

TEST(Format, NumAndPct) {
  const std::pair<int64_t, const char*> nums[] = {{0, "0"},         {999, "999"},         {1000, "1,000"},
                                                  {123456, "123,456"}, {1234567, "1,234,567"}};
  for (const auto& [v, want] : nums) EXPECT_EQ(num(v), want);
  // pct takes tenths of a percent: 5 becomes "0.5%" and 667 becomes "66.7%".
  const std::pair<int64_t, const char*> pcts[] = {{0, "0.0%"}, {5, "0.5%"}, {667, "66.7%"}, {1000, "100.0%"}};
  for (const auto& [v, want] : pcts) EXPECT_EQ(pct(v), want);
}

TEST(Panels, GameInProgressLinesAndBar) {
  Tracker t;
  t.Active = true;
  t.Game = {0, 40, 30, 0, 0};
  t.WolvesLeft = 16;
  t.Life = {12, 1000, 700, 54321, 812};
  auto img = canvas();
  DrawPanels(img, t);

  // The left panel covers columns 5 to 80 and the right panel 316 to 391. Each list holds the top
  // row of every text line drawn in that colour.
  EXPECT_EQ(lineTops(rowsWith(img, labelColour, 5, 81)), (std::vector<int>{44, 51, 58, 69}));
  EXPECT_EQ(lineTops(rowsWith(img, accentColour, 5, 81)), (std::vector<int>{26, 76}));
  EXPECT_EQ(lineTops(rowsWith(img, highlightColour, 5, 81)), (std::vector<int>{35, 69}));
  EXPECT_EQ(lineTops(rowsWith(img, labelColour, 316, 392)), (std::vector<int>{55, 62, 69, 76, 83, 90}));
  EXPECT_EQ(lineTops(rowsWith(img, dimColour, 316, 392)), (std::vector<int>{97}));

  // Values end at x + 75: "1,000" arrows on the right starts at 316 + 57.
  EXPECT_EQ(rightmost(img, valueColour, 69, 74, 316, 398), 316 + 75);
  EXPECT_EQ(rightmost(img, valueColour, 44, 49, 5, 86), 5 + 75);
  // Half the wolves gone: half the bar.
  EXPECT_EQ(img.At(5 + 37, 77), accentColour);
  // With 16 of 32 wolves left, 38 of the 76 columns are filled: columns 5 to 42, so column 43
  // shows the bar's background.
  EXPECT_EQ(img.At(5 + 38, 77), barBackColour);
}

TEST(Panels, AnAssistedGameIsMarked) {
  Tracker t;
  t.Active = true;
  auto plain = canvas();
  DrawPanels(plain, t);
  t.Assisted = true;
  auto marked = canvas();
  DrawPanels(marked, t);
  // "ASSISTED" in the dim colour, right-aligned on the heading line; nothing else moves.
  EXPECT_EQ(lineTops(rowsWith(marked, dimColour, 5, 81)), (std::vector<int>{35}));
  EXPECT_EQ(rightmost(marked, dimColour, 35, 40, 5, 81), 5 + 75);
  EXPECT_TRUE(rowsWith(plain, dimColour, 5, 81).empty());
  // Marking the game adds only dim pixels; every label row is the same as in the plain drawing.
  EXPECT_EQ(rowsWith(marked, labelColour, 5, 398), rowsWith(plain, labelColour, 5, 398));
}

TEST(Panels, IdleShowsInsertCoinWithoutWolvesLeft) {
  Tracker t;
  t.WolvesLeft = 3;
  auto img = canvas();
  DrawPanels(img, t);
  EXPECT_EQ(lineTops(rowsWith(img, dimColour, 5, 81)), (std::vector<int>{35}));
  EXPECT_EQ(lineTops(rowsWith(img, labelColour, 5, 81)), (std::vector<int>{44, 51, 58}));
  // With no bar background anywhere, the idle panel draws no wolves-left bar, even though
  // WolvesLeft is 3.
  EXPECT_TRUE(rowsWith(img, barBackColour, 0, 398).empty());
  EXPECT_TRUE(rowsWith(img, highlightColour, 5, 81).empty());
}

TEST(Panels, BarLengths) {
  // The fill is 1 - left/32 of 76 columns. One left gives 73.625, drawn as 74. With 200 left the
  // fraction is negative and no columns are filled.
  const std::pair<int64_t, int> cases[] = {{0, 76}, {1, 74}, {16, 38}, {32, 0}, {200, 0}};
  for (const auto& [left, filled] : cases) {
    auto img = canvas();
    bar(img, 5, 76, 76, accentColour, 1 - static_cast<double>(left) * 0.03125);
    int n = 0;
    for (int x = 0; x < 398; ++x) n += img.At(x, 77) == accentColour;
    EXPECT_EQ(n, filled) << left << " wolves left";
    // The bar covers rows 77 and 78 only. Column 80, its last column, is filled only when the bar
    // is full, and row 79 stays background.
    EXPECT_EQ(img.At(80, 78), filled == 76 ? accentColour : barBackColour);
    EXPECT_EQ(img.At(5, 79), kBack);
  }
}

TEST(Toast, BoxAndTextPlacement) {
  auto img = canvas();
  DrawToast(img, "ZANDIK+ ON");  // 10 characters, 39 pixels wide
  // The text is centred: (398 - 39) / 2 = 179. The box reaches 4 pixels left of the text, 3 pixels
  // right of it, and covers rows 191 to 201.
  const int x0 = (398 - 39) / 2;
  EXPECT_EQ(img.At(x0 - 4, 191), toastBoxColour);
  EXPECT_EQ(img.At(x0 + 39 + 3, 201), toastBoxColour);
  EXPECT_EQ(img.At(x0 - 5, 191), kBack);
  EXPECT_EQ(img.At(x0 + 39 + 4, 191), kBack);
  EXPECT_EQ(img.At(x0, 190), kBack);
  EXPECT_EQ(img.At(x0, 202), kBack);
  EXPECT_EQ(lineTops(rowsWith(img, highlightColour, 0, 398)), (std::vector<int>{194}));
  EXPECT_EQ(rowsWith(img, highlightColour, 0, 398).back(), 198);

  auto portrait = canvas(224, 256);
  DrawToast(portrait, "MACHINE RESET");
  // On a canvas 256 high the box starts 33 rows above the bottom, at row 223, just as 224 - 33 =
  // 191 on the landscape canvas.
  EXPECT_EQ(rowsWith(portrait, toastBoxColour, 0, 224).front(), 223);
  EXPECT_EQ(rowsWith(portrait, toastBoxColour, 0, 224).back(), 233);
}

TEST(Toast, EmptyAndTooWide) {
  auto img = canvas();
  DrawToast(img, "");
  int boxed = 0;
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 398; ++x) boxed += img.At(x, y) == toastBoxColour;
  // Empty text still gets an 8 by 11 box, centred on column 199.
  EXPECT_EQ(boxed, 8 * 11);
  EXPECT_EQ(img.At(199 - 4, 191), toastBoxColour);
  EXPECT_EQ(img.At(199 + 3, 201), toastBoxColour);

  auto small = canvas(40, 40);
  DrawToast(small, std::string(30, 'W'));
  // Text wider than the canvas still gets a box from column 0 to column 39, in rows 7 to 17 (33
  // and 23 above the bottom).
  EXPECT_EQ(small.At(0, 40 - 33), toastBoxColour);
  EXPECT_EQ(small.At(39, 40 - 23), toastBoxColour);
}

}  // namespace
}  // namespace zandik::stats
