// The cabinet's update as scripts: keys and buttons held for a number of updates, and
// what the cabinet shows after each of them. They pin what acts on a press and what
// while held, the DIP button, the editor's opening and closing, and the order of the
// steps inside one update when several controls arrive together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cabinet_fixture.h"

namespace zandik::cabinet {
namespace {

struct At {
  int x, y;  // a canvas point of the last draw
};

// One line of a script: the input of one or more updates and what they show.
struct Row {
  std::vector<Key> keys{};         // held; every other key is up
  std::vector<PadButton> buttons{};  // held on pad 1; every other button is up
  bool mouse = false;              // left mouse button held
  int n = 1;                       // updates the row lasts
  std::string want{};              // what the observer shows after each of them
  std::optional<At> at{};          // the pointer moves here before the row
  bool touch = false;              // a touch begins at the pointer in the row's first update
};

using Observer = std::function<std::string()>;

template <class T>
bool contains(const std::vector<T>& v, T x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

struct Script {
  std::string name;
  std::vector<Row> rows;
};

class CabinetUpdateTest : public CabinetTest {
 protected:
  // A fresh cabinet in the landscape view of a 1194 x 672 window (k = 3, no
  // offset), drawn once, with one gamepad.
  // Whatever an earlier script left held is let go.
  void start(bool embedded = false) {
    for (Key k : held) p.KeyUp(k);
    held.clear();
    for (PadButton b : buttons) p.SetPadButton(1, b, false);
    buttons.clear();
    p.MouseUp();
    mouse = false;
    p.SetFullscreen(false);
    std::filesystem::remove_all(dir / "zandik");
    make(false, false, embedded);
    p.ConnectPad(1);
    draw();
  }

  platform::Point window(At a) const {
    return {static_cast<int>(c->screen().placed().X + (a.x + 0.5) * c->screen().placed().K), static_cast<int>(c->screen().placed().Y + (a.y + 0.5) * c->screen().placed().K)};
  }

  // Plays the rows; after every update the observer's text, with " quit" appended when
  // the update ended the loop, must equal the row's want.
  void play(const std::vector<Row>& rows, const Observer& seen) {
    int update = 0;
    for (size_t r = 0; r < rows.size(); r++) {
      const Row& row = rows[r];
      // A key held in two rows in a row stays down: its press goes on.
      for (Key k : held) {
        if (!contains(row.keys, k)) p.KeyUp(k);
      }
      for (Key k : row.keys) {
        if (!contains(held, k)) p.KeyDown(k);
      }
      held = row.keys;
      for (PadButton b : buttons) p.SetPadButton(1, b, false);
      for (PadButton b : row.buttons) p.SetPadButton(1, b, true);
      buttons = row.buttons;
      if (row.mouse && !mouse) p.MouseDown();
      if (!row.mouse && mouse) p.MouseUp();
      mouse = row.mouse;
      if (row.at) {
        const platform::Point w = window(*row.at);
        p.MoveCursor(w.X, w.Y);
      }
      if (row.touch) {
        const platform::Point w = p.CursorPosition();
        p.TouchDown(1, w.X, w.Y);
      }
      for (int i = 0; i < row.n; i++, update++) {
        const platform::Status s = step();
        if (row.touch && i == 0) p.TouchUp(1);
        std::string got = seen();
        if (s.IsTermination()) got += " quit";
        EXPECT_EQ(got, row.want) << "row " << r << ", update " << update;
      }
    }
  }

  // "open" or "closed", the focus and the first DIP byte: "open f0 FE".
  std::string editor() const {
    char s[32];
    std::snprintf(s, sizeof s, "%s f%d %02X", c->editorOpen() ? "open" : "closed", c->editorScreen().Focus, c->machine().Board().DSW0);
    return s;
  }
  // "open", or "closed" with " hover" while the DIP button is highlighted.
  std::string button() const {
    if (c->editorOpen()) return "open";
    return c->dipButtonLit() ? "closed hover" : "closed";
  }
  std::string fullscreen() const { return p.IsFullscreen() ? "on" : "off"; }
  std::string toast() const { return c->screen().toast() + "/" + std::to_string(c->screen().toastLeft()); }

  std::vector<Key> held;
  std::vector<PadButton> buttons;
  bool mouse = false;
};

// The editor opened with Tab and the focus on switch 1 of SW1, which Enter flips.
const std::vector<Row> focusFirstSwitch = {
    {.keys = {Key::Tab}, .want = "open f-1 FF"},
    {.keys = {Key::Right}, .want = "open f0 FF"},
    {.want = "open f0 FF"},
};

std::vector<Row> operator+(std::vector<Row> a, const std::vector<Row>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- press and hold ---

TEST_F(CabinetUpdateTest, GlobalAndGameKeysActOnThePressOnly) {
  struct Case {
    std::string name;
    std::vector<Row> rows;
    Observer seen;
  };
  const Case cases[] = {
      {"F11",
       {{.keys = {Key::F11}, .n = 3, .want = "on"}, {.want = "on"}, {.keys = {Key::F11}, .n = 2, .want = "off"}},
       [&] { return fullscreen(); }},
      // A reset shows its toast; a held key would restart it every update.
      {"F3",
       {{.keys = {Key::F3}, .want = "MACHINE RESET/119"},
        {.keys = {Key::F3}, .want = "MACHINE RESET/118"},
        {.keys = {Key::F3}, .want = "MACHINE RESET/117"}},
       [&] { return toast(); }},
      {"L",
       {{.keys = {Key::L}, .n = 3, .want = "1"}, {.want = "1"}, {.keys = {Key::L}, .want = "0"}},
       [&] { return std::to_string(c->view()); }},
      {"P",
       {{.keys = {Key::P}, .n = 3, .want = "0"}, {.want = "0"}, {.keys = {Key::P}, .want = "1"}},
       [&] { return std::to_string(c->plus()); }},
      {"Tab opens once",
       {{.keys = {Key::Tab}, .n = 3, .want = "open f-1 FF"}, {.want = "open f-1 FF"},
        {.keys = {Key::Tab}, .n = 2, .want = "closed f-1 FF"}},
       [&] { return editor(); }},
      {"Escape closes the editor and does not quit while held",
       {{.keys = {Key::Tab}, .want = "open f-1 FF"}, {.keys = {Key::Escape}, .n = 3, .want = "closed f-1 FF"},
        {.want = "closed f-1 FF"}, {.keys = {Key::Escape}, .want = "closed f-1 FF quit"}},
       [&] { return editor(); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    start();
    play(tc.rows, tc.seen);
  }
}

TEST_F(CabinetUpdateTest, EditorKeysAndButtonsActOnThePressOnly) {
  const std::vector<Script> scripts = {
      {"right arrow", {{.keys = {Key::Tab}, .want = "open f-1 FF"},
                       {.keys = {Key::Right}, .n = 3, .want = "open f0 FF"},
                       {.want = "open f0 FF"},
                       {.keys = {Key::Right}, .n = 2, .want = "open f1 FF"}}},
      {"up arrow", {{.keys = {Key::Tab}, .want = "open f-1 FF"},
                    {.keys = {Key::Up}, .n = 3, .want = "open f0 FF"},
                    {.keys = {Key::Down}, .want = "open f1 FF"}}},
      {"Enter", focusFirstSwitch + std::vector<Row>{{.keys = {Key::Enter}, .n = 4, .want = "open f0 FE"},
                                                    {.want = "open f0 FE"},
                                                    {.keys = {Key::Enter}, .want = "open f0 FF"}}},
      {"Space", focusFirstSwitch + std::vector<Row>{{.keys = {Key::Space}, .n = 4, .want = "open f0 FE"},
                                                    {.want = "open f0 FE"},
                                                    {.keys = {Key::Space}, .want = "open f0 FF"}}},
      {"pad confirm", focusFirstSwitch +
                          std::vector<Row>{{.buttons = {PadButton::BottomFace}, .n = 4, .want = "open f0 FE"},
                                           {.want = "open f0 FE"},
                                           {.buttons = {PadButton::BottomFace}, .want = "open f0 FF"}}},
      // Nothing is drawn while the editor is open here, so the pointer converts with
      // the landscape drawing's scale and offset; (20, 40) is switch 1 of SW1.
      {"mouse on a switch", {{.keys = {Key::Tab}, .want = "open f-1 FF"},
                             {.mouse = true, .n = 4, .want = "open f0 FE", .at = At{20, 40}},
                             {.want = "open f0 FE"},
                             {.mouse = true, .want = "open f0 FF"}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    start();
    play(s.rows, [&] { return editor(); });
  }
}

// --- the landscape view's DIP button ---

TEST_F(CabinetUpdateTest, DipButtonOpensOnAPressThatBeginsOverIt) {
  const std::vector<Script> scripts = {
      {"click", {{.want = "closed hover", .at = At{40, 210}}, {.mouse = true, .want = "open"}}},
      {"held across a close: no reopening",
       {{.mouse = true, .want = "open", .at = At{40, 210}},
        {.keys = {Key::Escape}, .mouse = true, .want = "closed hover"},
        {.mouse = true, .n = 3, .want = "closed hover"},
        {.want = "closed hover"},
        {.mouse = true, .want = "open"}}},
      {"dragged onto it", {{.mouse = true, .want = "closed", .at = At{40, 190}},
                           {.mouse = true, .n = 3, .want = "closed hover", .at = At{40, 210}},
                           {.want = "closed hover"},
                           {.mouse = true, .want = "open"}}},
      {"a touch", {{.want = "closed hover", .at = At{40, 210}},
                   {.n = 2, .want = "closed hover", .touch = true}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    start();
    play(s.rows, [&] { return button(); });
  }
}

TEST_F(CabinetUpdateTest, DipButtonOnlyInTheLandscapeView) {
  start();
  tap(Key::L);
  ASSERT_EQ(c->view(), 1);
  draw();  // classic: k = 2, offset 373, 80
  // The button's own canvas place, and what lies there in the classic canvas.
  for (At a : {At{40, 210}, At{82, 205}, At{3, 220}}) {
    SCOPED_TRACE(a.x);
    play({{.want = "closed", .at = a}, {.mouse = true, .want = "closed"}, {.want = "closed"}},
         [&] { return button(); });
  }
}

// --- opening and closing the editor ---

TEST_F(CabinetUpdateTest, ClosingEndsTheEditorsUpdate) {
  struct Closer {
    std::string name;
    Row row;
  };
  // Each closes in an update that also steps the focus and activates.
  const Closer closers[] = {
      {"Escape", {.keys = {Key::Escape, Key::Right, Key::Enter}}},
      {"Tab", {.keys = {Key::Tab, Key::Down, Key::Space}}},
      {"left stick", {.keys = {Key::Right, Key::Enter}, .buttons = {PadButton::LeftStick}}},
      {"right face", {.keys = {Key::Right}, .buttons = {PadButton::RightFace, PadButton::BottomFace}}},
  };
  for (const Closer& cl : closers) {
    SCOPED_TRACE(cl.name);
    start();
    Row close = cl.row;
    close.want = "closed f0 FF";
    play(focusFirstSwitch + std::vector<Row>{close, {.want = "closed f0 FF"}}, [&] { return editor(); });
  }
}

// What the pad held before decides whether a held direction acts in the editor: the
// opening by Tab or stick takes the pad's state as seen, a close leaves it as the last
// editor update saw it, and the DIP button's opening leaves it alone.
TEST_F(CabinetUpdateTest, HeldPadDirectionsAcrossOpeningAndClosing) {
  const Row tab = {.keys = {Key::Tab}, .want = "open f-1 FF"};
  const std::vector<Script> scripts = {
      {"down pressed with Tab: waits for its release",
       {{.keys = {Key::Tab}, .buttons = {PadButton::DpadDown}, .want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .n = 3, .want = "open f-1 FF"},
        {.want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .want = "open f0 FF"}}},
      {"confirm pressed with the left stick: waits for its release",
       {{.buttons = {PadButton::LeftStick, PadButton::BottomFace}, .want = "open f0 FF"},
        {.buttons = {PadButton::BottomFace}, .n = 3, .want = "open f0 FF"},
        {.want = "open f0 FF"},
        {.buttons = {PadButton::BottomFace}, .want = "open f0 FE"}}},
      {"down held in the game, then the DIP button: the press counts",
       {{.buttons = {PadButton::DpadDown}, .n = 2, .want = "closed f-1 FF", .at = At{40, 210}},
        {.buttons = {PadButton::DpadDown}, .mouse = true, .want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .want = "open f0 FF"},
        {.buttons = {PadButton::DpadDown}, .want = "open f0 FF"}}},
      {"down pressed with Escape, reopened by the DIP button: the press counts",
       {tab,
        {.keys = {Key::Escape}, .buttons = {PadButton::DpadDown}, .want = "closed f-1 FF", .at = At{40, 210}},
        {.buttons = {PadButton::DpadDown}, .mouse = true, .want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .want = "open f0 FF"}}},
      {"down held across Escape and the DIP button: waits for its release",
       {tab,
        {.buttons = {PadButton::DpadDown}, .want = "open f0 FF", .at = At{40, 210}},
        {.keys = {Key::Escape}, .buttons = {PadButton::DpadDown}, .want = "closed f0 FF"},
        {.buttons = {PadButton::DpadDown}, .mouse = true, .want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .n = 2, .want = "open f-1 FF"},
        {.want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .want = "open f0 FF"}}},
      {"down pressed with Escape, reopened by Tab: waits for its release",
       {tab,
        {.keys = {Key::Escape}, .buttons = {PadButton::DpadDown}, .want = "closed f-1 FF"},
        {.keys = {Key::Tab}, .buttons = {PadButton::DpadDown}, .want = "open f-1 FF"},
        {.buttons = {PadButton::DpadDown}, .n = 2, .want = "open f-1 FF"}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    start();
    play(s.rows, [&] { return editor(); });
  }
}

// --- the order of the steps in one update ---

TEST_F(CabinetUpdateTest, SeveralControlsInOneUpdate) {
  const std::vector<PadButton> both = {PadButton::Select, PadButton::Start};
  struct Case {
    std::string name;
    std::vector<Row> rows;
    Observer seen;
  };
  const Case cases[] = {
      // The pad's quit comes before fullscreen and reset.
      {"pad quit with F11 and F3",
       {{.buttons = both, .n = 59, .want = "off /0"}, {.keys = {Key::F11, Key::F3}, .buttons = both, .want = "off /0 quit"}},
       [&] { return fullscreen() + " " + toast(); }},
      // Fullscreen comes before the game's quit and the editor's close.
      {"Escape with F11", {{.keys = {Key::Escape, Key::F11}, .want = "on closed quit"}},
       [&] { return fullscreen() + " " + button(); }},
      {"Escape with F11 in the editor",
       {{.keys = {Key::Tab}, .want = "off open"}, {.keys = {Key::Escape, Key::F11}, .want = "on closed"}},
       [&] { return fullscreen() + " " + button(); }},
      // Quit comes before opening the editor.
      {"Escape with Tab", {{.keys = {Key::Escape, Key::Tab}, .want = "closed quit"}}, [&] { return button(); }},
      // The reset's toast comes before the statistics toggle's, which replaces it.
      {"F3 with P", {{.keys = {Key::F3, Key::P}, .want = "ZANDIK+ OFF/119"}}, [&] { return toast(); }},
      // Opening does not run the editor in the same update, and the rest of the game's
      // steps still follow.
      {"Tab with Right and Enter",
       {{.keys = {Key::Tab, Key::Right, Key::Enter}, .n = 2, .want = "open f-1 FF"}, {.want = "open f-1 FF"}},
       [&] { return editor(); }},
      {"Tab with L and P", {{.keys = {Key::Tab, Key::L, Key::P}, .want = "open view 1 plus 0"}},
       [&] { return button() + " view " + std::to_string(c->view()) + " plus " + std::to_string(c->plus()); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    start();
    play(tc.rows, tc.seen);
  }
}

// An update that ends at a quit counts nothing down: the toast, the coin pulse and the
// frame counter wait for the next update that runs a frame.
TEST_F(CabinetUpdateTest, AnAbandonedGameCountsNothingDown) {
  start(true);
  startGame();
  const std::vector<Row> rows = {
      {.keys = {Key::P, Key::Digit5}, .want = "ZANDIK+ OFF/119 coin 3 frames 2"},
      {.keys = {Key::Escape}, .want = "ZANDIK+ OFF/119 coin 3 frames 2"},
      {.want = "ZANDIK+ OFF/118 coin 2 frames 3"},
  };
  play(rows, [&] { return toast() + " coin " + std::to_string(c->machine().CoinPulse()) + " frames " + std::to_string(c->frames()); });
}

// A button held down with the pointer at rest is not activity: only its press is.
TEST_F(CabinetUpdateTest, CursorIdlesWithTheButtonHeld) {
  start();
  p.MoveCursor(10, 10);
  std::vector<Row> rows = {{.want = "0 shown"}, {.mouse = true, .want = "0 shown"}};
  for (int i = 1; i <= 121; i++) {
    rows.push_back({.mouse = true, .want = std::to_string(i) + (i > 120 ? " hidden" : " shown")});
  }
  play(rows, [&] { return std::to_string(c->idle()) + (p.CursorVisible() ? " shown" : " hidden"); });
}

}  // namespace
}  // namespace zandik::cabinet
