/*
 * Draws the statistics text onto a canvas. num and pct turn counts into text, and bar draws a
 * progress strip. A Column cursor stacks headings and rows with labels on the left and
 * right-aligned values. DrawPanels fills a left column for the current game and a right column for
 * all-time counts, and DrawToast centres one line in a box near the bottom.
 */
#include "stats/panels.h"

#include <algorithm>

#include "dipui/font.h"

namespace zandik::stats {

std::string num(int64_t v) {
  const std::string digits = std::to_string(v);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // Commas go where the digits still to come are a multiple of three: for 1234567 (n = 7) that
    // is before i = 1 and i = 4.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string pct(int64_t v) { return std::to_string(v / 10) + "." + std::to_string(v % 10) + "%"; }

void bar(image::RGBA& img, int x, int y, int width, image::Color colour, double fraction) {
  dipui::Fill(img, {x, y, width, 3}, barBackColour);
  const double f = std::clamp(fraction, 0.0, 1.0);
  // Rounds to the nearest pixel: fraction 0.1 over 76 pixels gives 7.6 + 0.5, so 8 pixels.
  const int n = static_cast<int>(f * width + 0.5);
  if (n > 0) dipui::Fill(img, {x, y, n, 3}, colour);
}

namespace {

// A cursor down one panel: headings advance 9 rows, value rows 7.
struct Column {
  image::RGBA& img;
  int x;
  int y;

  void heading(std::string_view text, image::Color c) {
    dipui::DrawText(img, x, y, text, c, 1);
    y += 9;
  }
  void row(std::string_view label, const std::string& value, image::Color c) {
    dipui::DrawText(img, x, y, label, labelColour, 1);
    // Right-aligns the value so that it ends at x + rowWidth.
    dipui::DrawText(img, x + rowWidth - dipui::TextWidth(value), y, value, c, 1);
    y += 7;
  }
};

}  // namespace

void DrawPanels(image::RGBA& img, const Tracker& tr) {
  const Counts game = tr.Game;
  const Counts life = tr.Life;

  Column left{img, leftPanelX, 26};
  left.heading("ZANDIK+", accentColour);
  if (tr.Active) {
    if (tr.Assisted) {
      const int w = dipui::TextWidth("ASSISTED");
      // Drawn at left.y before the heading advances it, so it shares the THIS GAME row.
      dipui::DrawText(img, leftPanelX + rowWidth - w, left.y, "ASSISTED", dimColour, 1);
    }
    left.heading("THIS GAME", highlightColour);
  } else {
    left.heading("INSERT COIN", dimColour);
  }
  left.row("ARROWS", num(game.Arrows), valueColour);
  left.row("WOLVES", num(game.Wolves), valueColour);
  left.row("ACCURACY", pct(Accuracy(game)), valueColour);
  if (tr.Active) {
    left.y += 4;
    left.row("WOLVES LEFT", num(tr.WolvesLeft), highlightColour);
    // The bar sits under the WOLVES LEFT row and fills 1 - WolvesLeft/32. Example: 8 left gives
    // 0.75, so 57 of 76 pixels. Counts above 32 clamp to an empty bar.
    bar(img, leftPanelX, left.y, rowWidth, accentColour, 1 - static_cast<double>(tr.WolvesLeft) * 0.03125);
  }

  Column right{img, rightPanelX, 46};
  right.heading("ALL TIME", highlightColour);
  right.row("GAMES", num(life.Games), valueColour);
  right.row("BEST", num(life.BestScore), highlightColour);
  right.row("ARROWS", num(life.Arrows), valueColour);
  right.row("WOLVES", num(life.Wolves), valueColour);
  right.row("ACCURACY", pct(Accuracy(life)), valueColour);
  right.row("BEST GAME", pct(life.BestAcc), valueColour);
  // This footnote is drawn without advancing right.y.
  dipui::DrawText(img, rightPanelX, right.y, "(20+ ARROWS)", dimColour, 1);
}

void DrawToast(image::RGBA& img, std::string_view text) {
  const int W = img.Width();
  const int H = img.Height();
  const int w = dipui::TextWidth(text);
  const int x0 = (W - w) / 2;
  // The box starts 4 pixels left of the text and is 11 rows tall from H - 33, so the text at H -
  // 30 has 3 rows above it.
  dipui::Fill(img, {x0 - 4, H - 33, w + 8, 11}, toastBoxColour);
  dipui::DrawText(img, x0, H - 30, text, highlightColour, 1);
}

}  // namespace zandik::stats
