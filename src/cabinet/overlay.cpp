/*
 * Builds and draws the help overlay: one row per action, in a fixed order, with its label, its
 * bound keys and the pad buttons whose roles perform it, in three aligned columns over the dimmed
 * picture, followed by the DIP editor's help wrapped to the canvas width. makeHelp works out the
 * rows, column widths and title once per set of bindings. drawHelp reuses them on every draw and
 * rewraps the editor text only when the canvas width changes.
 */
#include "cabinet/overlay.h"

#include <algorithm>
#include <cctype>

#include "dipui/font.h"
#include "platform/names.h"
#include "stats/panels.h"

namespace zandik::cabinet {
namespace {

using platform::PadButton;

// The statistics panels' colours: labels, values, headings.
constexpr image::Color labelColour = stats::labelColour;
constexpr image::Color valueColour = stats::valueColour;
constexpr image::Color headColour = stats::highlightColour;
constexpr int margin = 4, gap = 6;
// Used to choose the row pitch, so that the page can end above the toast.
constexpr int toastClearance = 34;  // the toast's box starts 33 rows above the bottom

// The order a player looks for things in: playing first, then the cabinet, then the comforts.
constexpr act order[] = {
    act::Coin, act::Start1, act::Start2, act::Up, act::Down, act::Fire, act::Service,
    act::Quit, act::Dips, act::View, act::Plus, act::Reset, act::Fullscreen,
    act::Pause, act::Advance, act::FastForward, act::RunAhead, act::Screenshot, act::Help,
    act::SaveState, act::LoadState, act::PrevSlot, act::NextSlot, act::RecordMovie, act::Rewind,
};
// Checks the count only: an action added to act without a line here fails, but a duplicate that
// replaces a missing action would pass.
static_assert(std::size(order) == actCount);

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper goes through unsigned char, since a negative char is not a valid argument.
  for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

std::string buttonName(PadButton b) {
  switch (b) {
    case PadButton::DpadUp: return "D-UP";
    case PadButton::DpadDown: return "D-DOWN";
    case PadButton::DpadLeft: return "D-LEFT";
    case PadButton::DpadRight: return "D-RIGHT";
    default: return upper(platform::PadButtonName(b));
  }
}

std::string keysText(const keyList& k) {
  std::string out;
  for (size_t i = 0; i < k.n; i++) {
    if (!out.empty()) out += ' ';
    out += upper(platform::KeyName(k.k[i]));
  }
  return out;
}

// Bits at or above padButtonCount are ignored. The separator goes before every name except the
// first in out, so text already in out is joined to this mask's first name.
void addButtons(std::string& out, uint32_t mask, const char* sep = " ") {
  for (int b = 0; b < platform::padButtonCount; b++) {
    if ((mask & (uint32_t{1} << b)) == 0) continue;
    if (!out.empty()) out += sep;
    out += buttonName(static_cast<PadButton>(b));
  }
}

// Fire lists the union of the confirm and cancel buttons, Advance lists the fast-forward buttons
// followed by PAUSED, Quit lists the coin buttons then the Start1 buttons joined by "+" and
// prefixed by HOLD, and actions with no pad role get an empty cell.
std::string padText(const controls& c, act a) {
  std::string out;
  switch (a) {
    case act::Quit:
      addButtons(out, c.of(padRole::Coin));
      addButtons(out, c.of(padRole::Start1), "+");
      if (!out.empty()) out = "HOLD " + out;
      break;
    case act::Coin: addButtons(out, c.of(padRole::Coin)); break;
    case act::Start1: addButtons(out, c.of(padRole::Start1)); break;
    case act::Start2: addButtons(out, c.of(padRole::Start2)); break;
    case act::Up: addButtons(out, c.of(padRole::Up)); break;
    case act::Down: addButtons(out, c.of(padRole::Down)); break;
    case act::Fire: addButtons(out, c.of(padRole::Confirm) | c.of(padRole::Cancel)); break;
    case act::Dips: addButtons(out, c.of(padRole::Dips)); break;
    case act::View: addButtons(out, c.of(padRole::View)); break;
    case act::Plus: addButtons(out, c.of(padRole::Plus)); break;
    case act::Reset: addButtons(out, c.of(padRole::Reset)); break;
    case act::Pause: addButtons(out, c.of(padRole::Pause)); break;
    case act::Advance:
      addButtons(out, c.of(padRole::FastForward));
      if (!out.empty()) out += " PAUSED";
      break;
    case act::FastForward: addButtons(out, c.of(padRole::FastForward)); break;
    case act::Rewind: addButtons(out, c.of(padRole::Rewind)); break;
    default: break;
  }
  return out;
}

void darken(image::RGBA& img) {
  for (int y = img.Rect.MinY; y < img.Rect.MaxY; y++) {
    uint8_t* row = img.Row(y);
    for (int x = 0; x < img.Width(); x++) {
      // Quarters the colour channels and leaves alpha as it is; the walk covers rows MinY to MaxY
      // and columns 0 to Width().
      for (int ch = 0; ch < 3; ch++) row[4 * x + ch] = static_cast<uint8_t>(row[4 * x + ch] / 4);
    }
  }
}

}  // namespace

std::vector<helpRow> helpRows(const controls& c) {
  std::vector<helpRow> rows;
  for (act a : order) rows.push_back({std::string(actLabel(a)), keysText(c.of(a)), padText(c, a)});
  return rows;
}

constexpr std::string_view editorHelp =
    "DIP EDITOR: ARROWS, D-PAD OR STICK MOVE. ENTER, SPACE OR A SELECTS. ESCAPE, TAB OR B CLOSES";

helpPage makeHelp(const controls& c) {
  helpPage pg;
  pg.rows = helpRows(c);
  // The widths start from the headings, so each column is at least as wide as its heading, even
  // when every cell is empty.
  pg.wl = dipui::TextWidth("ACTION");
  pg.wk = dipui::TextWidth("KEYS");
  pg.wp = dipui::TextWidth("PAD");
  for (const helpRow& r : pg.rows) {
    pg.wl = std::max(pg.wl, dipui::TextWidth(r.label));
    pg.wk = std::max(pg.wk, dipui::TextWidth(r.keys));
    pg.wp = std::max(pg.wp, dipui::TextWidth(r.pad));
  }
  const std::string help = keysText(c.of(act::Help));
  // With Help bound to keys named A and B, the title reads "CONTROLS - A B OR ESCAPE CLOSES"; with
  // no Help keys it reads "CONTROLS - ESCAPE CLOSES".
  pg.title = "CONTROLS - " + (help.empty() ? std::string() : help + " OR ") + "ESCAPE CLOSES";
  return pg;
}

void drawHelp(image::RGBA& canvas, helpPage& pg) {
  darken(canvas);
  const int W = canvas.Width(), H = canvas.Height();
  const int total = pg.wl + gap + pg.wk + gap + pg.wp;
  // The table is centred but starts at least margin from the left edge; a table wider than the
  // canvas runs off the right.
  const int x0 = std::max(margin, (W - total) / 2);
  const int xk = x0 + pg.wl + gap, xp = xk + pg.wk + gap;
  // pg keeps the wrapped text and the width it was wrapped for, which is why pg is passed as
  // non-const.
  if (pg.editorWidth != W) {
    pg.editor = dipui::wrap(editorHelp, W - 2 * margin);
    pg.editorWidth = W;
  }
  const std::vector<helpRow>& rows = pg.rows;
  const std::vector<std::string>& editor = pg.editor;
  const std::string& title = pg.title;
  const int wp = pg.wp;
  // Title, heading row, one line per action, then the editor lines.
  const int lines = 2 + static_cast<int>(rows.size()) + static_cast<int>(editor.size());
  // Example: 25 rows and 2 editor lines make 29 lines, 4 + 29*7 = 203, so pitch 7 needs H of at
  // least 237; otherwise 6.
  const int pitch = margin + lines * 7 <= H - toastClearance ? 7 : 6;

  // A black page under the text, the picture dimmed around it.
  int editorW = 0;
  for (const std::string& line : editor) editorW = std::max(editorW, dipui::TextWidth(line));
  // The page spans from the leftmost text to the PAD column's end or the editor text's end,
  // whichever is further, and is padded by 3 on each side.
  const int left = std::min(x0, margin), right = std::max(xp + wp, margin + editorW);
  dipui::Fill(canvas, {left - 3, 0, right - left + 6, margin + lines * pitch + 2}, {0, 0, 0, 255});

  int y = margin;
  dipui::DrawText(canvas, std::max(margin, (W - dipui::TextWidth(title)) / 2), y, title, headColour, 1);
  y += pitch;
  dipui::DrawText(canvas, x0, y, "ACTION", headColour, 1);
  dipui::DrawText(canvas, xk, y, "KEYS", headColour, 1);
  dipui::DrawText(canvas, xp, y, "PAD", headColour, 1);
  y += pitch;
  for (const helpRow& r : rows) {
    dipui::DrawText(canvas, x0, y, r.label, labelColour, 1);
    dipui::DrawText(canvas, xk, y, r.keys, valueColour, 1);
    dipui::DrawText(canvas, xp, y, r.pad, valueColour, 1);
    y += pitch;
  }
  for (const std::string& line : editor) {
    // The editor lines start at the margin, not at the table's x0.
    dipui::DrawText(canvas, margin, y, line, labelColour, 1);
    y += pitch;
  }
}

}  // namespace zandik::cabinet
