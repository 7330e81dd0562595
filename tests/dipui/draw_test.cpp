#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

#include "board/dips.h"
#include "dipui/dipui.h"
#include "image/png.h"

namespace zandik::dipui {
namespace {

constexpr image::Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
constexpr image::Color background = rgb(18, 60, 34);
constexpr image::Color bankFill = rgb(190, 30, 30);
constexpr image::Color bankOutline = rgb(120, 15, 15);
constexpr image::Color slot = rgb(70, 10, 10);
constexpr image::Color light = rgb(245, 245, 235);
constexpr image::Color panel = rgb(50, 70, 55);
constexpr image::Color edge = rgb(80, 110, 85);
constexpr image::Color focus = rgb(255, 220, 60);
constexpr image::Color resetFill = rgb(170, 25, 25);
constexpr image::Color fieldName = rgb(120, 220, 90);
constexpr image::Color white = rgb(255, 255, 255);
constexpr image::Color dim = rgb(120, 130, 120);
constexpr image::Color warning = rgb(235, 60, 50);
constexpr image::Color resetEdge = rgb(255, 120, 120);

struct Host {
  uint8_t dsw[2] = {0xFF, 0x7B};
  Screen sc = New(board::Dips, [this](int i) { return dsw[i]; }, [this](int i, uint8_t v) { dsw[i] = v; });
  image::RGBA img{384, 216};
  Host() = default;
  Host(const Host&) = delete;
  image::RGBA& draw() {
    sc.Draw(img);
    return img;
  }
};

// Text of one colour drawn into a blank image at (x, y), for comparing with a region
// of the editor: every pixel of c in the block must match, and the rest must not be c.
bool textAt(const image::RGBA& img, int x, int y, std::string_view text, image::Color c, int scale = 1) {
  const int w = TextWidth(text) * scale, h = 5 * scale;
  image::RGBA want(w, h);
  DrawText(want, 0, 0, text, c, scale);
  for (int dy = 0; dy < h; ++dy)
    for (int dx = 0; dx < w; ++dx) {
      const bool lit = want.At(dx, dy) == c;
      if (!img.In(x + dx, y + dy)) return false;
      if ((img.At(x + dx, y + dy) == c) != lit) return false;
    }
  return true;
}

// Whether any pixel of colour c lies in the rectangle.
bool anyIn(const image::RGBA& img, Rect r, image::Color c) {
  for (int y = r.Y; y < r.Y + r.H; ++y)
    for (int x = r.X; x < r.X + r.W; ++x)
      if (img.In(x, y) && img.At(x, y) == c) return true;
  return false;
}

TEST(Draw, LayoutAtFactorySettings) {
  Host h;
  auto& img = h.draw();
  EXPECT_EQ(img.At(0, 0), background);
  EXPECT_EQ(img.At(383, 215), background);
  EXPECT_TRUE(textAt(img, 14, 8, "ZANDIK DIP SWITCHES", focus, 2));
  EXPECT_TRUE(textAt(img, 14, 22, "CLICK A SWITCH OR A SETTING. THE GAME READS THEM AT START UP, SO PRESS RESET.", dim));

  for (int bank = 0; bank < 2; ++bank) {
    const int y0 = bank == 0 ? 34 : 112;
    EXPECT_TRUE(textAt(img, 14, y0 - 4, bank == 0 ? "SW1  (DSW0 FF)" : "SW2  (DSW1 7B)", white));
    EXPECT_FALSE(anyIn(img, {77, y0 - 4, 27, 5}, warning));  // no "CHANGED"
    EXPECT_EQ(img.At(14, y0 + 4), bankOutline);
    EXPECT_EQ(img.At(119, y0 + 33), bankOutline);
    EXPECT_EQ(img.At(15, y0 + 5), bankFill);
    EXPECT_TRUE(textAt(img, 124, y0 + 6, "ON", light));
    EXPECT_TRUE(textAt(img, 124, y0 + 27, "OFF", dim));
    const uint8_t v = h.dsw[bank];
    const int slotTop = y0 + 8;
    for (int m = 1; m <= 8; ++m) {
      const int x = 12 * m + 8;
      EXPECT_EQ(img.At(x, slotTop), slot);
      EXPECT_EQ(img.At(x + 9, slotTop + 21), slot);
      const bool off = (v >> (m - 1)) & 1;
      // The knob sits in the lower half for OFF (bit 1), the upper half for ON.
      const int knob = off ? slotTop + 11 : slotTop + 2;
      const int other = off ? slotTop + 2 : slotTop + 11;
      EXPECT_EQ(img.At(x + 2, knob), light) << bank << " " << m;
      EXPECT_EQ(img.At(x + 7, knob + 8), light) << bank << " " << m;
      EXPECT_EQ(img.At(x + 1, knob), slot);
      EXPECT_EQ(img.At(x + 2, other), slot) << bank << " " << m;
      EXPECT_TRUE(textAt(img, 12 * m + 12, y0 + 36, std::string(1, static_cast<char>('0' + m)), white));
    }
  }
  // SW2 = 0x7B: switches 3 and 8 are ON.
  EXPECT_EQ(img.At(12 * 3 + 10, 122), light);
  EXPECT_EQ(img.At(12 * 3 + 10, 131), slot);
  EXPECT_EQ(img.At(12 * 4 + 10, 131), light);

  const char* names[] = {"COIN A", "COIN B", "LIVES", "CABINET", "BONUS LIFE", "DIFFICULTY", "DEMO SOUNDS"};
  const char* labels[] = {"SW1-1..4", "SW1-5..8", "SW2-1,2", "SW2-3", "SW2-4", "SW2-5..7", "SW2-8"};
  const char* values[] = {"1 COIN 1 CREDIT", "1 COIN 1 CREDIT", "3", "UPRIGHT", "50K AND EVERY 80K",
                          "1 (EASIEST)", "ON"};
  for (int j = 0; j < 7; ++j) {
    const int y = 34 + 15 * j;
    EXPECT_EQ(img.At(136, y), edge);
    EXPECT_EQ(img.At(371, y + 12), edge);
    EXPECT_EQ(img.At(137, y + 1), panel);
    EXPECT_EQ(img.At(200, y + 13), background);
    EXPECT_TRUE(textAt(img, 140, y + 4, names[j], fieldName)) << names[j];
    EXPECT_TRUE(textAt(img, 212, y + 4, labels[j], dim)) << labels[j];
    EXPECT_TRUE(textAt(img, 368 - TextWidth(values[j]), y + 4, values[j], white)) << values[j];
  }

  EXPECT_TRUE(textAt(img, 136, 143, "SETTINGS FROM THE ZANDIK DIP CHART. SAVED WITH YOUR SETTINGS.", dim));
  EXPECT_TRUE(textAt(img, 136, 151, "F3 OR RIGHT STICK CLICK RESETS ANY TIME.", dim));
  EXPECT_TRUE(textAt(img, 136, 159, "TAB OR ESC CLOSES. ARROWS / D-PAD MOVE, ENTER / A CHANGES.", dim));

  EXPECT_EQ(img.At(14, 164), resetEdge);
  EXPECT_EQ(img.At(125, 181), resetEdge);
  EXPECT_EQ(img.At(15, 165), resetFill);
  EXPECT_TRUE(textAt(img, 51, 168, "RESET", light, 2));
  EXPECT_FALSE(anyIn(img, {14, 156, 87, 5}, warning));  // nothing pending
  EXPECT_EQ(img.At(14, 188), edge);
  EXPECT_EQ(img.At(72, 188), edge);
  EXPECT_TRUE(textAt(img, 25, 192, "DEFAULTS", white));
  EXPECT_TRUE(textAt(img, 72 + (54 - 19) / 2, 192, "CLOSE", white));
  // The title shares the focus colour; below it nothing is outlined.
  EXPECT_FALSE(anyIn(img, {0, 20, 384, 196}, focus));
}

TEST(Draw, PendingChangesAndTheBlinkingMessage) {
  Host h;
  h.sc.ClickAt(50, 120);  // switch 3 of SW2 to OFF: 0x7F
  ASSERT_EQ(h.dsw[1], 0x7F);
  struct Case {
    int64_t frames;
    bool shown;
  } cases[] = {{0, true}, {19, true}, {20, false}, {39, false}, {40, true}, {1000, true}, {1020, false}, {1039, false}};
  for (const auto& c : cases) {
    h.sc.Frames = c.frames;
    auto& img = h.draw();
    EXPECT_EQ(textAt(img, 14, 156, "RESET TO APPLY CHANGES", warning), c.shown) << c.frames;
    EXPECT_EQ(anyIn(img, {14, 156, 87, 5}, warning), c.shown) << c.frames;
    EXPECT_TRUE(textAt(img, 14, 108, "SW2  (DSW1 7F)", white));
    EXPECT_TRUE(textAt(img, 77, 108, "CHANGED", warning));
    EXPECT_FALSE(anyIn(img, {77, 30, 27, 5}, warning));  // SW1 is unchanged
  }
  // The knob of switch 3 moved down; the focus outline follows the click.
  auto& img = h.draw();
  EXPECT_EQ(img.At(46, 131), light);
  EXPECT_EQ(img.At(46, 122), slot);
  EXPECT_EQ(img.At(43, 119), focus);
  EXPECT_EQ(img.At(54, 142), focus);
  EXPECT_EQ(img.At(44, 120), slot);

  // Flipping it back removes both marks at once.
  h.sc.Activate();
  h.sc.Frames = 0;
  h.draw();
  EXPECT_FALSE(anyIn(img, {0, 20, 384, 196}, warning));
}

TEST(Draw, ChangedAfterDefaultsOnAnEditedBoard) {
  Host h;
  h.dsw[0] = 0xFE;
  h.dsw[1] = 0x7B;
  h.sc.Snapshot();
  h.sc.ClickAt(30, 195);  // DEFAULTS: SW1 differs from what the game read, SW2 does not
  auto& img = h.draw();
  EXPECT_TRUE(textAt(img, 77, 30, "CHANGED", warning));
  EXPECT_FALSE(anyIn(img, {77, 108, 27, 5}, warning));
  EXPECT_TRUE(textAt(img, 14, 156, "RESET TO APPLY CHANGES", warning));
  h.sc.Reset();
  h.draw();
  EXPECT_FALSE(anyIn(img, {0, 20, 384, 196}, warning));
}

TEST(Draw, FocusOutlines) {
  Host h;
  struct Case {
    int focus;
    Rect outline;
  } cases[] = {
      {0, {19, 41, 12, 24}},      {7, {103, 41, 12, 24}},    {15, {103, 119, 12, 24}},
      {16, {136, 34, 236, 13}},   {22, {136, 124, 236, 13}}, {23, {14, 164, 112, 18}},
      {24, {14, 188, 54, 14}},    {25, {72, 188, 54, 14}},
  };
  for (const auto& c : cases) {
    h.sc.Focus = c.focus;
    auto& img = h.draw();
    const Rect r = c.outline;
    for (auto [x, y] : {std::pair{r.X, r.Y}, {r.X + r.W - 1, r.Y}, {r.X, r.Y + r.H - 1},
                        {r.X + r.W - 1, r.Y + r.H - 1}, {r.X + r.W / 2, r.Y}})
      EXPECT_EQ(img.At(x, y), focus) << c.focus << " at " << x << "," << y;
    EXPECT_FALSE(anyIn(img, {r.X + 1, r.Y + 1, r.W - 2, r.H - 2}, focus)) << c.focus;
    // Only this region is outlined: every other focus pixel lies on its border.
    int others = 0;
    for (int y = 20; y < 216; ++y)
      for (int x = 0; x < 384; ++x)
        others += img.At(x, y) == focus && !In(r, x, y);
    EXPECT_EQ(others, 0) << c.focus;
    EXPECT_EQ(img.At(14, 164), c.focus == 23 ? focus : resetEdge);
  }
  for (int f : {-1, 26, 99, -5}) {
    h.sc.Focus = f;
    auto& img = h.draw();
    EXPECT_FALSE(anyIn(img, {0, 20, 384, 196}, focus)) << f;
    EXPECT_EQ(img.At(14, 164), resetEdge);
  }
}

TEST(Draw, WarningValues) {
  Host h;
  h.dsw[0] = 0x0F;  // COIN B "INVALID"
  h.dsw[1] = 0x78;  // LIVES "255 (CHEAT)"
  auto& img = h.draw();
  EXPECT_TRUE(textAt(img, 368 - TextWidth("INVALID"), 53, "INVALID", warning));
  EXPECT_TRUE(textAt(img, 368 - TextWidth("255 (CHEAT)"), 68, "255 (CHEAT)", warning));
  h.dsw[0] = 0xF0;  // COIN A "FREE PLAY" is no warning
  h.draw();
  EXPECT_TRUE(textAt(img, 368 - TextWidth("FREE PLAY"), 38, "FREE PLAY", white));
}

// A sheet of three banks, a missing switch, a value with no name and long notes.
Spec oddSheet() {
  Spec s;
  s.Title = "ODD";
  s.Banks = {{"A", "P0", 0x00, {1, 2, 3, 4, 0, 6, 7, 8}},  // switch 5 is on no bit
             {"B", "P1", 0x00, {1, 2, 3, 4, 5, 6, 7, 8}},
             {"C", "P2", 0x00, {1, 2, 3, 4, 5, 6, 7, 8}}};
  s.Fields = {{0, 0x03, "F", {{0x01, "ONE", false}}, ""}};
  const std::string words = "WORDS WORDS WORDS WORDS WORDS WORDS WORDS WORDS WORDS WORDS ";
  std::string many;
  for (int i = 0; i < 20; ++i) many += words;
  s.Notes = {words + words + words, "SHORT", many, "NEVER SHOWN"};
  return s;
}

TEST(Draw, MissingSwitchUnnamedValueAndThreeBanks) {
  const Spec s = oddSheet();
  uint8_t v[3] = {0x00, 0xFF, 0x00};
  Screen sc = New(s, [&](int i) { return v[i]; }, [&](int i, uint8_t nv) { v[i] = nv; });
  image::RGBA img(384, 216);
  sc.Focus = 4;  // the switch after the missing one: switch 6 of bank A
  sc.Draw(img);
  // Three banks: bank lines 34, 79, 124; boxes 26 high; slots start at y0 + 6.
  EXPECT_EQ(img.At(14, 38), bankOutline);
  EXPECT_EQ(img.At(14, 83), bankOutline);
  EXPECT_EQ(img.At(14, 128 + 25), bankOutline);
  EXPECT_EQ(img.At(15, 128 + 24), bankFill);
  EXPECT_EQ(img.At(20, 40), slot);
  EXPECT_EQ(img.At(22, 42), light);  // bank A switch 1 ON: knob at slot top + 2
  EXPECT_EQ(img.At(22, 85 + 11), light);  // bank B switch 1 OFF: knob at slot top + 11
  // Switch 5 of bank A: "-", an empty slot, no knob; switch 6 takes hit index 4.
  EXPECT_TRUE(textAt(img, 72, 34 + 26 + 6, "-", dim));
  EXPECT_FALSE(anyIn(img, {68, 40, 10, 22}, light));
  EXPECT_EQ(img.At(68, 40), slot);
  EXPECT_EQ(img.At(79, 39), focus);
  EXPECT_TRUE(textAt(img, 84, 66, "6", white));
  // The field's value matches nothing and Other is empty: a white "?".
  EXPECT_TRUE(textAt(img, 365, 34 + 4, "?", white));
  EXPECT_EQ(sc.resetY(), 172);
  EXPECT_EQ(img.At(14, 172), resetEdge);
}

TEST(Draw, NotesStopPastRow208) {
  const Spec s = oddSheet();
  uint8_t v[3] = {};
  Screen sc = New(s, [&](int i) { return v[i]; }, [&](int i, uint8_t nv) { v[i] = nv; });
  image::RGBA img(384, 216);
  sc.Draw(img);
  // One field: notes start at 15 + 38 = 53. The first note wraps to 3 lines (53, 61,
  // 69), "SHORT" at 77, the third note from 85 in steps of 8 up to 205; 213 is cut.
  const int first = 53;
  EXPECT_TRUE(textAt(img, 136, first, "WORDS WORDS", dim));
  EXPECT_TRUE(textAt(img, 136, first + 24, "SHORT", dim));
  EXPECT_TRUE(textAt(img, 136, 205, "WORDS", dim));
  EXPECT_FALSE(anyIn(img, {136, 210, 248, 6}, dim));
  const auto lines = wrap(s.Notes[2], 244);
  EXPECT_GT(85 + 8 * static_cast<int>(lines.size() - 1), 208) << "the third note must reach past the cut";
}

TEST(Draw, DipButton) {
  Host h;
  image::RGBA img(90, 30);
  const Rect r{3, 5, 80, 16};
  const image::Color offFill = rgb(22, 26, 22), offEdge = rgb(45, 52, 45), offLabel = rgb(70, 78, 70);
  struct Case {
    uint8_t sw1;
    bool hover, disabled;
    const char* label;
    image::Color fill, border, ink;
  } cases[] = {
      {0xFF, false, false, "DIP SWITCHES", panel, edge, white},
      {0xFF, true, false, "DIP SWITCHES", panel, focus, white},
      {0xFE, false, false, "DIP SWITCHES *", panel, edge, white},
      {0xFE, true, true, "DIP SWITCHES *", offFill, offEdge, offLabel},
      {0xFF, false, true, "DIP SWITCHES", offFill, offEdge, offLabel},
  };
  for (const auto& c : cases) {
    h.dsw[0] = c.sw1;
    Fill(img, {0, 0, 90, 30}, background);
    h.sc.DrawButton(img, r, c.hover, c.disabled);
    EXPECT_EQ(img.At(3, 5), c.border);
    EXPECT_EQ(img.At(82, 20), c.border);
    EXPECT_EQ(img.At(4, 6), c.fill);
    EXPECT_EQ(img.At(2, 5), background);
    EXPECT_EQ(img.At(83, 5), background);
    // Centred: x = 3 + (80 - width) / 2, y = 5 + (16 - 5) / 2 = 10.
    EXPECT_TRUE(textAt(img, 3 + (80 - TextWidth(c.label)) / 2, 10, c.label, c.ink)) << c.label;
  }
}

// Compares a drawing with its golden PNG byte for byte; on a mismatch or a missing
// golden the drawing is written beside the build for inspection.
void expectGolden(const image::RGBA& img, const std::string& name) {
  const std::string golden = std::string(ZANDIK_SOURCE_DIR) + "/tests/dipui/golden/" + name + ".png";
  const std::string actual = std::string(ZANDIK_BINARY_DIR) + "/dipui_" + name + ".actual.png";
  image::RGBA want;
  const std::string err = image::ReadPNG(golden, want);
  if (!err.empty() || want.Rect != img.Rect || want.Pix != img.Pix) {
    image::WritePNG(actual, img);
    ADD_FAILURE() << name << ": " << (err.empty() ? "pixels differ" : err) << "; see " << actual;
  }
}

TEST(Draw, GoldenFactorySettings) {
  Host h;
  expectGolden(h.draw(), "editor_factory");
}

TEST(Draw, GoldenChangesPending) {
  Host h;
  h.sc.ClickAt(150, 40);  // COIN A to "1 COIN 2 CREDITS"
  h.sc.Click({{}, hitField, 0, 0, 2});
  h.sc.Click({{}, hitField, 0, 0, 2});  // LIVES to "5"
  h.dsw[1] &= 0xFC;                      // then to "255 (CHEAT)"
  h.sc.Click({{}, hitSwitch, 1, 4, 0});  // DIFFICULTY "2"
  h.sc.Move(-1);                          // focus from COIN A up to switch 8 of SW2
  h.sc.Frames = 5;
  expectGolden(h.draw(), "editor_pending");
}

}  // namespace
}  // namespace zandik::dipui
