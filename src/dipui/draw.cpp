/*
 * Paints the editor and the button that opens it, reading the live bank bytes through Get on every
 * frame. Draw lays out banks, rows and buttons with the same geometry helpers the hit list uses.
 * It counts region indexes in the same order as eachHit: switches that carry a bit, then setting
 * rows, then RESET, DEFAULTS and CLOSE. That lets Focus pick out the outlined item. Boot is
 * compared with the live bytes to mark changed banks and to blink the reset prompt.
 */
#include <algorithm>
#include <cstdio>

#include "dipui/dipui.h"

namespace zandik::dipui {
namespace {

constexpr image::Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

constexpr image::Color background = rgb(18, 60, 34);
constexpr image::Color bankFill = rgb(190, 30, 30);
constexpr image::Color bankOutline = rgb(120, 15, 15);
constexpr image::Color slotColour = rgb(70, 10, 10);
constexpr image::Color light = rgb(245, 245, 235);
constexpr image::Color panel = rgb(50, 70, 55);
constexpr image::Color edge = rgb(80, 110, 85);
constexpr image::Color focusColour = rgb(255, 220, 60);
constexpr image::Color resetFill = rgb(170, 25, 25);
constexpr image::Color titleColour = rgb(255, 220, 60);
constexpr image::Color fieldName = rgb(120, 220, 90);
constexpr image::Color white = rgb(255, 255, 255);
constexpr image::Color dim = rgb(120, 130, 120);
constexpr image::Color warning = rgb(235, 60, 50);

constexpr image::Color resetEdge = rgb(255, 120, 120);
constexpr image::Color offFill = rgb(22, 26, 22);
constexpr image::Color offEdge = rgb(45, 52, 45);
constexpr image::Color offLabel = rgb(70, 78, 70);

constexpr std::string_view helpLine =
    "CLICK A SWITCH OR A SETTING. THE GAME READS THEM AT START UP, SO PRESS RESET.";
constexpr std::string_view controlsNote = "TAB OR ESC CLOSES. ARROWS / D-PAD MOVE, ENTER / A CHANGES.";

// Notes stop once the next line would start below this row.
constexpr int notesBottom = 208;
constexpr int notesWidth = 244;

image::Color ifFocus(bool focused) { return focused ? focusColour : edge; }

}  // namespace

void Screen::Draw(image::RGBA& img) const {
  const auto& banks = Spec->Banks;
  const auto& fields = Spec->Fields;
  Fill(img, {0, 0, EditorW, EditorH}, background);
  DrawText(img, 14, 8, Spec->Title, titleColour, 2);
  DrawText(img, 14, 22, helpLine, dim, 1);

  const int n = hitCount();
  // A Focus outside [0, n) outlines nothing, as the header allows for stale indexes.
  const int focused = Focus >= 0 && Focus < n ? Focus : -1;

  const int h = bankBodyH();
  // s must step exactly as eachHit does, once per switch number that has a bit. After the loop it
  // equals the number of switch regions, so setting row j is region s + j.
  int s = 0;  // hit index of the next switch that has a bit
  for (size_t i = 0; i < banks.size(); ++i) {
    const Bank& bank = banks[i];
    const int y0 = bankY(static_cast<int>(i));
    const uint8_t v = Get(static_cast<int>(i));
    Box(img, {14, y0 + 4, 106, h}, bankFill, bankOutline);
    DrawText(img, 124, y0 + 6, "ON", light, 1);
    DrawText(img, 124, y0 + h - 3, "OFF", dim, 1);

    // Printed into a fixed buffer so the header costs no allocation per frame; names
    // long enough to be cut here run far past the screen's edge anyway.
    char header[160];
    // snprintf returns the untruncated length, which can exceed the buffer. The clamp caps it at
    // 157, which leaves header[157] and header[158] free for the two spaces written below. A
    // negative result becomes 0.
    int len = std::snprintf(header, sizeof header - 2, "%s  (%s %02X)", bank.Name.c_str(),
                            bank.Port.c_str(), v);
    len = std::clamp(len, 0, static_cast<int>(sizeof header) - 3);
    const std::string_view head(header, static_cast<size_t>(len));
    DrawText(img, 14, y0 - 4, head, white, 1);
    // A bank the snapshot lacks counts as changed, as in Pending.
    if (i >= Boot.size() || v != Boot[i]) {
      header[len] = ' ';
      header[len + 1] = ' ';
      // The two spaces add 8 pixels. A 14-code-point header is 55 wide, plus 8 gives 63, so
      // CHANGED starts at x = 77.
      const int w = TextWidth(std::string_view(header, static_cast<size_t>(len) + 2));
      DrawText(img, 14 + w, y0 - 4, "CHANGED", warning, 1);
    }

    // With three or more banks the rows are tighter (bankY step 45, body 26) and the slots sit
    // higher.
    const int slotTop = banks.size() <= 2 ? y0 + 8 : y0 + 6;
    // m is the printed switch number. Slot x = 12m + 8, so switch 1 is at 20 and switch 8 at 104.
    for (int m = 1; m <= 8; ++m) {
      Fill(img, {12 * m + 8, slotTop, 10, 22}, slotColour);
      const int k = bank.bitFor(m);
      // A number no bit carries gets an empty slot and a dash, and uses no region index.
      if (k < 0) {
        DrawText(img, 12 * m + 12, y0 + h + 6, "-", dim, 1);
        continue;
      }
      // A 1 bit is OFF, so the lever is drawn low toward the OFF label. A 0 bit leaves it high by
      // ON.
      const bool off = (v >> k) & 1;
      Fill(img, {12 * m + 10, off ? slotTop + 11 : slotTop + 2, 6, 9}, light);
      const char digit[2] = {static_cast<char>('0' + m), 0};
      DrawText(img, 12 * m + 12, y0 + h + 6, digit, white, 1);
      if (focused == s) Outline(img, {12 * m + 7, slotTop - 1, 12, 24}, focusColour);
      ++s;
    }
  }

  // c is the switch-label column: 76, or 14 past the widest field name. A 20-code-point name (79
  // px) gives c = 93.
  int c = 76;
  for (const Field& f : fields) c = std::max(c, 14 + TextWidth(f.Name));

  for (size_t j = 0; j < fields.size(); ++j) {
    const Field& f = fields[j];
    const int idx = s + static_cast<int>(j);
    const Rect r = fieldRect(static_cast<int>(j));
    const uint8_t v = Get(f.Bank);
    Box(img, r, panel, ifFocus(focused == idx));
    // Centres the 5-pixel text. With rowH 15 the box is 13 high, so ty = r.Y + 4.
    const int ty = r.Y + (r.H - 5) / 2;
    DrawText(img, r.X + 4, ty, f.Name, fieldName, 1);
    DrawText(img, r.X + c, ty, switchRange(f), dim, 1);
    const std::string_view name = f.Describe(v);
    DrawText(img, r.X + r.W - TextWidth(name) - 4, ty, name, f.warn(v) ? warning : white, 1);
  }

  // Notes start 4 pixels below where one more setting row would begin, in the same x = 136 column.
  int y = static_cast<int>(fields.size()) * rowH() + 38;
  auto note = [&](std::string_view line) {
    wrapEach(line, notesWidth, [&](std::string_view piece) {
      // Returning false stops the rest of this note. Later notes stop at once, since y stays past
      // notesBottom.
      if (y > notesBottom) return false;
      DrawText(img, 136, y, piece, dim, 1);
      y += 8;
      return true;
    });
  };
  for (const std::string& line : Spec->Notes) note(line);
  note(controlsNote);

  const Rect reset = resetRect();
  // The three buttons are always the last regions, so they are n - 3, n - 2 and n - 1.
  Box(img, reset, resetFill, focused == n - 3 ? focusColour : resetEdge);
  Centred(img, reset, "RESET", 2, light);
  // The prompt shows for 20 frames, then hides for 20.
  if (Pending() && (Frames / 20) % 2 == 0)
    DrawText(img, reset.X, reset.Y - 8, "RESET TO APPLY CHANGES", warning, 1);

  const Rect defaults = defaultsRect();
  Box(img, defaults, panel, ifFocus(focused == n - 2));
  Centred(img, defaults, "DEFAULTS", 1, white);

  const Rect close = closeRect();
  Box(img, close, panel, ifFocus(focused == n - 1));
  Centred(img, close, "CLOSE", 1, white);
}

void Screen::DrawButton(image::RGBA& img, const Rect& r, bool hover, bool disabled) const {
  // The asterisk appears when any bank is off its factory value.
  const std::string_view label = AtDefaults() ? "DIP SWITCHES" : "DIP SWITCHES *";
  if (disabled) {
    Box(img, r, offFill, offEdge);
    Centred(img, r, label, 1, offLabel);
    return;
  }
  Box(img, r, panel, hover ? focusColour : edge);
  Centred(img, r, label, 1, white);
}

}  // namespace zandik::dipui
