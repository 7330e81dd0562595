// The game's input bytes, the DIP editor inside the cabinet and the landscape view's
// DIP button, driven update by update.
#include <gtest/gtest.h>

#include <vector>

#include "cabinet_fixture.h"
#include "present/geometry.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;
using platform::PadAxis;

struct Bytes {
  uint8_t in0, in1, in2;
  friend bool operator==(const Bytes&, const Bytes&) = default;
};
std::ostream& operator<<(std::ostream& o, const Bytes& b) {
  return o << std::hex << "{" << int(b.in0) << ", " << int(b.in1) << ", " << int(b.in2) << "}";
}

Bytes bytes(const Cabinet& c) { return {c.machine().Board().In0, c.machine().Board().In1, c.machine().Board().In2}; }

TEST_F(CabinetTest, HeldKeysAndButtonsMakeTheInputBytes) {
  struct Case {
    std::string name;
    std::vector<Key> keys;
    std::vector<PadButton> buttons;
    Bytes want;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {0xFF, 0xFF, 0xFF}},
      {"up", {Key::Up}, {}, {0xFF, 0xFB, 0xFB}},
      {"down", {Key::Down}, {}, {0xFF, 0xF7, 0xF7}},
      {"up and down: up wins", {Key::Up, Key::Down}, {}, {0xFF, 0xFB, 0xFB}},
      {"up, down and fire", {Key::Up, Key::Down, Key::Z}, {}, {0xFF, 0xEB, 0xEB}},
      {"space fires", {Key::Space}, {}, {0xFF, 0xEF, 0xEF}},
      {"left control fires", {Key::LeftControl}, {}, {0xFF, 0xEF, 0xEF}},
      {"start 1", {Key::Digit1}, {}, {0xF7, 0xFF, 0xFF}},
      {"start 2", {Key::Digit2}, {}, {0xEF, 0xFF, 0xFF}},
      {"6", {Key::Digit6}, {}, {0xFD, 0xFF, 0xFF}},
      {"both starts and 6", {Key::Digit1, Key::Digit2, Key::Digit6}, {}, {0xE5, 0xFF, 0xFF}},
      {"pad start", {}, {PadButton::Start}, {0xF7, 0xFF, 0xFF}},
      {"pad top face: start 2", {}, {PadButton::TopFace}, {0xEF, 0xFF, 0xFF}},
      {"pad right face fires", {}, {PadButton::RightFace}, {0xFF, 0xEF, 0xEF}},
      {"pad down and bottom face", {}, {PadButton::DpadDown, PadButton::BottomFace}, {0xFF, 0xE7, 0xE7}},
      {"pad left does nothing in the game", {}, {PadButton::DpadLeft}, {0xFF, 0xFF, 0xFF}},
  };
  make();
  p.ConnectPad(1);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    for (Key k : tc.keys) p.KeyDown(k);
    for (PadButton b : tc.buttons) p.SetPadButton(1, b, true);
    step();
    EXPECT_EQ(bytes(*c), tc.want);
    step();  // still held: the same bytes
    EXPECT_EQ(bytes(*c), tc.want);
    for (Key k : tc.keys) p.KeyUp(k);
    for (PadButton b : tc.buttons) p.SetPadButton(1, b, false);
  }
}

// In0 bit 0 over a script of updates: for each update, whether the 5 key is down.
std::vector<bool> coinBits(Cabinet& c, platform::FakePlatform& p, const std::vector<bool>& five) {
  std::vector<bool> clear;
  for (bool down : five) {
    if (down) {
      p.KeyDown(Key::Digit5);
    } else {
      p.KeyUp(Key::Digit5);
    }
    p.Step(c);
    clear.push_back((c.machine().Board().In0 & 0x01) == 0);
  }
  return clear;
}

TEST_F(CabinetTest, CoinPulse) {
  make();
  // A held key gives one pulse of four updates.
  EXPECT_EQ(coinBits(*c, p, {true, true, true, true, true, true, false}),
            (std::vector<bool>{true, true, true, true, false, false, false}));
  // Pressed, released, pressed again: the second press restarts it, six updates clear.
  EXPECT_EQ(coinBits(*c, p, {true, false, true, false, false, false, false, false}),
            (std::vector<bool>{true, true, true, true, true, true, false, false}));
}

TEST_F(CabinetTest, SelectTapInsertsACoinOnRelease) {
  make();
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::Select, true);
  std::vector<bool> clear;
  for (int i = 0; i < 10; i++) {
    step();
    clear.push_back((c->machine().Board().In0 & 0x01) == 0);
  }
  p.SetPadButton(1, PadButton::Select, false);
  for (int i = 0; i < 6; i++) {
    step();
    clear.push_back((c->machine().Board().In0 & 0x01) == 0);
  }
  std::vector<bool> want(16, false);
  for (int i = 10; i < 14; i++) want[static_cast<size_t>(i)] = true;
  EXPECT_EQ(clear, want);
}

TEST_F(CabinetTest, EditorReleasesTheInputsAndPausesTheCoinPulse) {
  make();
  tap(Key::Digit5);  // pulse: 3 updates left
  EXPECT_EQ(c->machine().CoinPulse(), 3);
  p.KeyDown(Key::Up);
  tap(Key::Tab);  // opens; the game's bytes are still composed in this update
  EXPECT_TRUE(c->editorOpen());
  EXPECT_EQ(c->machine().CoinPulse(), 2);
  step();
  EXPECT_EQ(bytes(*c), (Bytes{0xFF, 0xFF, 0xFF}));
  steps(5);
  EXPECT_EQ(c->machine().CoinPulse(), 2);
  EXPECT_EQ(c->machine().Board().Frames, 8u);  // the game keeps running behind the editor
  p.KeyUp(Key::Up);
  tap(Key::Tab);  // closes
  EXPECT_FALSE(c->editorOpen());
  step();
  EXPECT_EQ(c->machine().CoinPulse(), 1);
  EXPECT_EQ(c->machine().Board().In0 & 0x01, 0);
}

// --- the editor ---

TEST_F(CabinetTest, FirstArrowFocusesTheFirstSwitch) {
  for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down}) {
    make();
    tap(Key::Tab);
    EXPECT_TRUE(c->editorOpen());
    EXPECT_EQ(c->editorScreen().Focus, -1);
    tap(k);
    EXPECT_EQ(c->editorScreen().Focus, 0) << static_cast<int>(k);
    tap(Key::Right);
    EXPECT_EQ(c->editorScreen().Focus, 1);
    step();
    EXPECT_EQ(c->editorScreen().Focus, 1);  // no repeat
  }
}

TEST_F(CabinetTest, LeftStickOpensWithFocusAndCloses) {
  make();
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::LeftStick, true);
  step();
  EXPECT_TRUE(c->editorOpen());
  EXPECT_EQ(c->editorScreen().Focus, 0);
  steps(3);
  EXPECT_TRUE(c->editorOpen());  // held: acts once
  p.SetPadButton(1, PadButton::LeftStick, false);
  step();
  p.SetPadButton(1, PadButton::LeftStick, true);
  step();
  EXPECT_FALSE(c->editorOpen());
}

TEST_F(CabinetTest, HeldDirectionWaitsForItsRelease) {
  make();
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::DpadDown, true);
  p.SetPadButton(1, PadButton::LeftStick, true);
  step();
  p.SetPadButton(1, PadButton::LeftStick, false);
  steps(3);
  EXPECT_EQ(c->editorScreen().Focus, 0);
  p.SetPadButton(1, PadButton::DpadDown, false);
  step();
  EXPECT_EQ(c->editorScreen().Focus, 0);
  p.SetPadButton(1, PadButton::DpadDown, true);
  step();
  EXPECT_EQ(c->editorScreen().Focus, 1);
  // The stick works the same way: left goes back.
  p.SetPadButton(1, PadButton::DpadDown, false);
  p.SetPadAxis(1, PadAxis::LeftX, -0.9);
  steps(3);
  EXPECT_EQ(c->editorScreen().Focus, 0);
}

TEST_F(CabinetTest, RightFaceButtonClosesAtOnce) {
  make();
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::RightFace, true);
  tap(Key::Tab);
  EXPECT_TRUE(c->editorOpen());
  step();
  EXPECT_FALSE(c->editorOpen());
  tap(Key::Tab);
  step();
  EXPECT_FALSE(c->editorOpen());  // held: it keeps closing it
}

TEST_F(CabinetTest, OneFocusStepPerUpdateBackFirst) {
  make();
  tap(Key::Tab);
  tap(Key::Down);
  ASSERT_EQ(c->editorScreen().Focus, 0);
  p.KeyDown(Key::Left);
  p.KeyDown(Key::Right);
  step();
  EXPECT_EQ(c->editorScreen().Focus, 25);  // one step back, wrapping to CLOSE
  step();
  EXPECT_EQ(c->editorScreen().Focus, 25);
}

TEST_F(CabinetTest, EscapeClosesTheEditorWithoutQuitting) {
  make();
  tap(Key::Tab);
  EXPECT_TRUE(tap(Key::Escape).IsContinue());
  EXPECT_FALSE(c->editorOpen());
  EXPECT_TRUE(tap(Key::Escape).IsTermination());
}

TEST_F(CabinetTest, ActivateFlipsTheFocusedSwitch) {
  make();
  p.ConnectPad(1);
  tap(Key::Tab);
  tap(Key::Right);  // switch 1 of SW1
  tap(Key::Enter);
  EXPECT_EQ(c->machine().Board().DSW0, 0xFE);
  tap(Key::Space);
  EXPECT_EQ(c->machine().Board().DSW0, 0xFF);
  p.SetPadButton(1, PadButton::BottomFace, true);
  steps(3);  // the bottom face button acts on its press only
  EXPECT_EQ(c->machine().Board().DSW0, 0xFE);
  EXPECT_EQ(c->machine().Board().In1, 0xFF);  // and does not fire while the editor is open
}

TEST_F(CabinetTest, ClicksAndTouchesGoThroughTheCanvas) {
  make();
  // Before the first draw nothing can be hit.
  tap(Key::Tab);
  p.MoveCursor(3 * 20 + 21, 3 * 40 + 12);
  click();
  EXPECT_EQ(c->editorScreen().Focus, -1);
  EXPECT_EQ(c->machine().Board().DSW0, 0xFF);

  draw();  // k = 3, ox = 21, oy = 12
  pointAt(50, 10);  // empty space
  click();
  EXPECT_EQ(c->editorScreen().Focus, -1);
  EXPECT_FALSE(fs::exists(file("settings.json")));

  // Switch 3 of SW2 (x 43 to 54, y from 116).
  pointAt(48, 120);
  click();
  EXPECT_EQ(c->editorScreen().Focus, 10);
  EXPECT_EQ(c->machine().Board().DSW1, 0x7F);
  EXPECT_EQ(read("settings.json"), "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": 255,\n \"DSW1\": 127\n}");

  // A touch on the same switch flips it back.
  p.TouchDown(1, static_cast<int>(21 + 48.5 * 3), static_cast<int>(12 + 120.5 * 3));
  step();
  p.TouchUp(1);
  EXPECT_EQ(c->machine().Board().DSW1, 0x7B);

  // CLOSE (72, 188, 54, 14).
  pointAt(80, 190);
  click();
  EXPECT_FALSE(c->editorOpen());
}

TEST_F(CabinetTest, PointerTakesTheFocusOnlyWhenItMoves) {
  make();
  tap(Key::Tab);
  draw();
  pointAt(20, 40);  // switch 1 of SW1
  step();
  EXPECT_EQ(c->editorScreen().Focus, 0);
  tap(Key::Right);
  tap(Key::Right);
  EXPECT_EQ(c->editorScreen().Focus, 2);  // the resting pointer does not take it back
  steps(3);
  EXPECT_EQ(c->editorScreen().Focus, 2);
  pointAt(21, 40);  // moved within the same switch
  step();
  EXPECT_EQ(c->editorScreen().Focus, 0);
  pointAt(50, 10);  // empty space leaves the focus
  step();
  EXPECT_EQ(c->editorScreen().Focus, 0);
}

TEST_F(CabinetTest, EditorDrawsWithTheFrameCounter) {
  make();
  tap(Key::Tab);
  steps(4);
  draw();
  EXPECT_EQ(c->editorScreen().Frames, 5);
  EXPECT_EQ(c->screen().screen()->Bounds(), (platform::Size{384, 216}));
}

// --- the landscape view's DIP button ---

TEST_F(CabinetTest, DipButtonEdges) {
  struct Case {
    int x, y;
    bool over;
  };
  const Case cases[] = {{3, 205, true}, {82, 205, true}, {82, 220, true}, {83, 205, false},
                        {3, 221, false}, {2, 210, false}, {40, 204, false}};
  make();
  draw();  // k = 3 at 1194 x 672
  for (const Case& tc : cases) {
    pointAt(tc.x, tc.y);
    step();
    EXPECT_EQ(c->dipButtonLit(), tc.over) << tc.x << ", " << tc.y;
  }
  pointAt(82, 205);
  click();
  EXPECT_TRUE(c->editorOpen());
  EXPECT_EQ(c->editorScreen().Focus, -1);
}

// The button is handled in the update that opens the editor by key or stick as well:
// it highlights under a pointer that just arrived, and a click on it opens the editor
// its own way, with no focus.
TEST_F(CabinetTest, DipButtonInTheUpdateThatOpensTheEditor) {
  make();
  draw();
  pointAt(40, 210);
  tap(Key::Tab);
  EXPECT_TRUE(c->editorOpen());
  EXPECT_TRUE(c->dipButtonLit());

  tap(Key::Tab);  // closed; the pointer rests on the button
  ASSERT_FALSE(c->editorOpen());
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::LeftStick, true);
  click();
  EXPECT_TRUE(c->editorOpen());
  EXPECT_EQ(c->editorScreen().Focus, -1);
}

TEST_F(CabinetTest, DipButtonIdleDuringAGameAndInTheClassicView) {
  make();
  draw();
  startGame();
  pointAt(40, 210);
  step();
  EXPECT_FALSE(c->dipButtonLit());
  click();
  EXPECT_FALSE(c->editorOpen());

  c->machine().Board().RAM[6] = 0;  // the game ends
  step();
  tap(Key::L);  // classic view
  draw();
  EXPECT_EQ(c->view(), 1);
  // Whatever lies under the pointer there, the button is not in this view.
  for (int y : {100, 200, 250}) {
    pointAt(40, y);
    step();
    EXPECT_FALSE(c->dipButtonLit());
    click();
    EXPECT_FALSE(c->editorOpen());
  }
}

TEST_F(CabinetTest, DipButtonHighlightFadesWithTheCursor) {
  make();
  draw();
  pointAt(40, 210);
  step();
  EXPECT_TRUE(c->dipButtonLit());
  steps(119);
  EXPECT_EQ(c->idle(), 119);
  EXPECT_TRUE(c->dipButtonLit());
  step();  // idle 120: the highlight goes, the cursor stays one more update
  EXPECT_FALSE(c->dipButtonLit());
  EXPECT_TRUE(p.CursorVisible());
  step();
  EXPECT_FALSE(p.CursorVisible());
  // A click still works on an idle pointer.
  click();
  EXPECT_TRUE(c->editorOpen());
}

TEST_F(CabinetTest, DipButtonDrawnPlainHighlightedAndDisabled) {
  make();
  auto button = [&] {
    draw();
    std::vector<image::Color> px;
    for (int y = present::DipButton.Y; y < present::DipButton.Y + present::DipButton.H; y++) {
      for (int x = present::DipButton.X; x < present::DipButton.X + present::DipButton.W; x++) px.push_back(c->shown()->At(x, y));
    }
    return px;
  };
  const auto plain = button();
  pointAt(40, 210);
  step();
  const auto hover = button();
  EXPECT_NE(hover, plain);
  startGame();  // during a game: disabled, and the pointer no longer highlights it
  const auto disabled = button();
  EXPECT_NE(disabled, plain);
  EXPECT_NE(disabled, hover);
}

}  // namespace
}  // namespace zandik::cabinet
