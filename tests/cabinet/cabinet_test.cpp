/*
 * Tests the cabinet on the scripted platform: how it is built from flags and saved settings,
 * quitting, machine reset, the view and statistics toggles, saving to the scratch folder, cursor
 * hiding, and where and how the canvas is placed and drawn. Each test builds a cabinet with the
 * fixture's make, or with build or New directly, then drives it one update at a time with step and
 * tap. It checks the board, the audio ring, the files in the folder and pixels of the drawn
 * canvas. Tests that loop over cases reset c, and sometimes the zandik folder, so each case starts
 * fresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/landed_files.h"
#include "cabinet_fixture.h"
#include "present/geometry.h"
#include "stats/panels.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;
using platform::FakePlayerState;

// Defaults with no flags and no saved file: landscape view 0, statistics mode on, DSW0 0xFF and
// DSW1 0x7B. The board's sound rate is 48484 against the player's 48000, and the player is already
// playing with a 70 ms buffer once construction returns.
TEST_F(CabinetTest, ConstructionStartsThePlayerAndScalesTheBoardRate) {
  make();
  EXPECT_EQ(p.AudioRate(), 48000);
  EXPECT_EQ(c->machine().Board().snd.rate, 48484);
  EXPECT_EQ(c->audio().capacity(), 24000);
  ASSERT_EQ(p.Players().size(), 1u);
  EXPECT_EQ(p.Players()[0]->mode, FakePlayerState::Mode::Playing);
  EXPECT_EQ(p.Players()[0]->buffer, std::chrono::milliseconds(70));
  EXPECT_EQ(c->view(), 0);
  EXPECT_TRUE(c->plus());
  EXPECT_EQ(c->machine().Board().DSW0, 0xFF);
  EXPECT_EQ(c->machine().Board().DSW1, 0x7B);
  EXPECT_FALSE(fs::exists(file("settings.json")));  // reading writes nothing
}

// The case table shows the precedence. The classic flag forces view 1 and plus off. The plus flag
// forces view 0 and plus on. With neither flag, the saved View and Plus apply. A numeric DSW keeps
// only its low byte (300 gives 44, -1 gives 255). A string or null falls back to the default byte.
TEST_F(CabinetTest, FlagsAndSavedSettings) {
  struct Case {
    const char* saved;  // settings.json, or null for none
    bool classic, plus;
    int64_t view;
    bool wantPlus;
    uint8_t dsw0, dsw1;
  };
  const Case cases[] = {
      {nullptr, false, false, 0, true, 0xFF, 0x7B},
      {nullptr, true, true, 1, false, 0xFF, 0x7B},  // classic wins over plus
      {"{\"View\": 1, \"Plus\": true}", false, false, 1, true, 0xFF, 0x7B},
      {"{\"View\": 1, \"Plus\": false}", false, true, 0, true, 0xFF, 0x7B},
      {"{\"View\": 0, \"Plus\": true}", true, false, 1, false, 0xFF, 0x7B},
      {"{\"DSW0\": 300, \"DSW1\": -1}", false, false, 0, true, 44, 255},
      {"{\"DSW0\": \"255\", \"DSW1\": null}", false, false, 0, true, 0xFF, 0x7B},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.saved ? tc.saved : "no file");
    // Each case starts with no settings folder, so nothing from the previous case is read back.
    fs::remove_all(dir / "zandik");
    if (tc.saved) writeSettingsText(tc.saved);
    make(tc.classic, tc.plus);
    EXPECT_EQ(c->view(), tc.view);
    EXPECT_EQ(c->plus(), tc.wantPlus);
    EXPECT_EQ(c->machine().Board().DSW0, tc.dsw0);
    EXPECT_EQ(c->machine().Board().DSW1, tc.dsw1);
    // Boot is what the editor records as the switch bytes the game started with. It must match the
    // bytes loaded from the case.
    EXPECT_EQ(c->editorScreen().Boot, (std::vector<uint8_t>{tc.dsw0, tc.dsw1}));  // what the game starts with
    c.reset();
  }
}

TEST_F(CabinetTest, ConstructionFailures) {
  // The player's failure text becomes the construction error unchanged. The empty string
  // afterwards stops later players from failing.
  p.FailPlayers("no audio device");
  auto r = build(p, roms, Options{.ConfigDir = dir.Path()});
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Text, "no audio device");
  p.FailPlayers("");

  auto missing = New(p, {dir / "nothere.zip"}, Options{.ConfigDir = dir.Path()});
  EXPECT_FALSE(missing.Ok());
  // rfind with position 0 is a prefix test. The message names the missing zip after a fixed
  // heading.
  EXPECT_EQ(missing.Error().Text.rfind("Could not load the ROMs:\nnothere.zip: ", 0), 0u) << missing.Error().Text;
}

TEST_F(CabinetTest, NewLoadsTheNamedZipAndRuns) {
  testing::WriteZip(dir / "zandik.zip", testing::FullSet());
  auto r = New(p, {dir / "zandik.zip"}, Options{.ConfigDir = dir.Path()});
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  c = std::move(r.Value());
  EXPECT_EQ(c->machine().Board().ROM.PROM[0], testing::RomBytes(10, 32)[0]);
  steps(3);
  draw();
  EXPECT_EQ(c->machine().Board().Frames, 3u);
}

// Without a ConfigDir, configFile gives an empty path. Close then writes neither the toggled view
// nor the dirty statistics, so the scratch folder stays empty.
TEST_F(CabinetTest, NoConfigurationFolderKeepsNothing) {
  auto r = build(p, roms, Options{});
  ASSERT_TRUE(r.Ok());
  c = std::move(r.Value());
  EXPECT_TRUE(c->configFile("settings.json").empty());
  tap(Key::L);
  c->machine().Tracker().Dirty = true;
  c->Close();
  EXPECT_EQ(c->view(), 1);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// 48484 samples a second divided by 60.606 frames a second gives 800 stereo frames, which is 1600
// values in the ring. The tolerance of 4 allows for rounding. An even size keeps left and right
// paired.
TEST_F(CabinetTest, UpdateRunsOneFrameAndFeedsTheRing) {
  make();
  step();
  EXPECT_EQ(c->frames(), 1);
  EXPECT_EQ(c->machine().Board().Frames, 1u);
  // 48,484 samples a second of board time, 60.606 frames a second: 800 stereo frames.
  EXPECT_NEAR(static_cast<double>(c->audio().size()), 1600, 4);
  EXPECT_EQ(c->audio().size() % 2, 0);
  std::vector<uint8_t> got = p.Players()[0]->Pull(64);
  EXPECT_EQ(got.size(), 64u);
}

// Quitting is checked before the update's frame runs. Escape quits at once. The pad quits when
// Select and Start are held: 59 updates continue and run their frames, and the 60th acts. When
// embedded, a quit during a game does not terminate. Instead it resets the machine and drops the
// game's accounting.
TEST_F(CabinetTest, QuitReturnsBeforeTheFrame) {
  struct Case {
    std::string name;
    bool embedded, inGame, byPad;
    bool terminates;
  };
  const Case cases[] = {
      {"escape, between games", false, false, false, true},
      {"escape, in a game", false, true, false, true},
      {"pad, in a game", false, true, true, true},
      {"embedded, between games", true, false, false, true},
      {"embedded, in a game", true, true, false, false},
      {"embedded, pad, in a game", true, true, true, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    make(false, false, tc.embedded);
    if (tc.inGame) startGame();
    const int64_t frames = c->frames();
    const uint64_t boardFrames = c->machine().Board().Frames;
    const int64_t waiting = c->audio().size();
    const uint16_t pcBefore = c->machine().Board().Main.PC;
    platform::Status s;
    if (tc.byPad) {
      p.ConnectPad(1);
      p.SetPadButton(1, PadButton::Select, true);
      p.SetPadButton(1, PadButton::Start, true);
      for (int i = 0; i < 59; i++) ASSERT_TRUE(step().IsContinue());
      s = step();
    } else {
      s = tap(Key::Escape);
    }
    EXPECT_EQ(s.IsTermination(), tc.terminates);
    EXPECT_FALSE(s.IsError());
    // ran counts only the frames the pad updates ran before their quit. The escape path runs none,
    // so the frame counts and the audio ring must be unchanged.
    const int64_t ran = tc.byPad ? 59 : 0;
    EXPECT_EQ(c->frames(), frames + ran);
    EXPECT_EQ(c->machine().Board().Frames, boardFrames + static_cast<uint64_t>(ran));
    if (!tc.byPad) {
      EXPECT_EQ(c->audio().size(), waiting);
    }
    if (!tc.terminates) {
      EXPECT_FALSE(c->machine().Tracker().Active);  // the abandoned game is not accounted
      // A zero PC right after the quit update shows the reset came last and no frame followed it.
      // pcBefore being nonzero shows the game had moved away from zero.
      EXPECT_EQ(c->machine().Board().Main.PC, 0);  // machine reset, no frame after it
      EXPECT_NE(pcBefore, 0);
    }
    p.DisconnectPad(1);
    c.reset();
  }
}

TEST_F(CabinetTest, FullscreenAndMachineReset) {
  make();
  tap(Key::F11);
  EXPECT_TRUE(p.IsFullscreen());
  step();
  // F11 acts on its press only, so holding it across a second update does not toggle back.
  EXPECT_TRUE(p.IsFullscreen());  // a held key acts once
  tap(Key::F11);
  EXPECT_FALSE(p.IsFullscreen());

  // Pending is true while a switch byte differs from what the game read at boot. A machine reset
  // clears it by rebooting with the current bytes.
  c->machine().Board().DSW1 = 0x7A;  // a change the game has not read yet
  EXPECT_TRUE(c->editorScreen().Pending());
  tap(Key::F3);
  EXPECT_FALSE(c->editorScreen().Pending());
  EXPECT_EQ(c->screen().toast(), "MACHINE RESET");
  EXPECT_EQ(c->screen().toastLeft(), 119);

  // The right stick press resets too, also with the editor open.
  tap(Key::Tab);
  // The byte is changed back, so Pending is true again before the right stick press is tested with
  // the editor open.
  c->machine().Board().DSW1 = 0x7B;
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::RightStick, true);
  step();
  EXPECT_TRUE(c->editorOpen());
  EXPECT_FALSE(c->editorScreen().Pending());
}

// A second toggle replaces the first toast and restarts its countdown, even though the first toast
// still had time left. Each toggle writes settings.json at once. DSW1 123 is the default 0x7B.
TEST_F(CabinetTest, StatisticsToggleToastsReplaceEachOther) {
  writeSettingsText(R"({"Plus": false})");
  make();
  ASSERT_FALSE(c->plus());
  tap(Key::P);
  EXPECT_TRUE(c->plus());
  EXPECT_EQ(c->screen().toast(), "ZANDIK+ ON");
  steps(30);
  tap(Key::P);
  EXPECT_FALSE(c->plus());
  EXPECT_EQ(c->screen().toast(), "ZANDIK+ OFF");
  EXPECT_EQ(c->screen().toastLeft(), 119);
  steps(119);
  EXPECT_EQ(c->screen().toastLeft(), 0);
  EXPECT_EQ(read("settings.json"), "{\n \"View\": 0,\n \"Plus\": false,\n \"DSW0\": 255,\n \"DSW1\": 123\n}");
  // The left shoulder does the same.
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::LeftShoulder, true);
  // Held for three updates, the shoulder toggles only once, leaving plus on.
  steps(3);
  EXPECT_TRUE(c->plus());
}

TEST_F(CabinetTest, ViewToggleSavesAtOnce) {
  make();
  tap(Key::L);
  EXPECT_EQ(c->view(), 1);
  EXPECT_EQ(read("settings.json"), "{\n \"View\": 1,\n \"Plus\": true,\n \"DSW0\": 255,\n \"DSW1\": 123\n}");
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::RightShoulder, true);
  steps(2);
  EXPECT_EQ(c->view(), 0);
}

// Statistics are written on every 600th update, and only while Tracker().Dirty is set. Writing
// clears Dirty. That is why the second 600-update run writes nothing, and the third run writes
// again at update 1800.
TEST_F(CabinetTest, StatisticsSavedEvery600Updates) {
  make();
  c->machine().Tracker().Life.Games = 7;
  c->machine().Tracker().Dirty = true;
  step();
  EXPECT_FALSE(fs::exists(file("stats.json")));
  steps(598);
  EXPECT_EQ(c->frames(), 599);
  EXPECT_FALSE(fs::exists(file("stats.json")));
  step();  // the 600th update
  EXPECT_TRUE(fs::exists(file("stats.json")));
  EXPECT_FALSE(c->machine().Tracker().Dirty);
  fs::remove(file("stats.json"));
  steps(600);
  EXPECT_FALSE(fs::exists(file("stats.json")));  // nothing new to save
  c->machine().Tracker().Dirty = true;
  steps(599);
  EXPECT_FALSE(fs::exists(file("stats.json")));
  step();  // the 1800th
  // Only Games was set, so every other field is saved as 0.
  EXPECT_EQ(read("stats.json"),
            "{\n \"Games\": 7,\n \"Arrows\": 0,\n \"Wolves\": 0,\n \"BestScore\": 0,\n \"BestAcc\": 0\n}");
}

TEST_F(CabinetTest, StatisticsLoadedAtStart) {
  std::filesystem::create_directories(dir / "zandik");
  // The lowercase key "games" is still read into Life.Games.
  std::ofstream(file("stats.json")) << "{\"games\": 5}";
  make();
  EXPECT_EQ(c->machine().Tracker().Life.Games, 5);
  // The tracker watches the board's sound commands.
  c->machine().Board().RAM[6] = 1;
  step();
  c->machine().Board().OnSound(1);
  EXPECT_EQ(c->machine().Tracker().Life.Arrows, 1);
}

// After Close the player is closed and its reader dropped. Both files are written even though only
// the statistics were dirty.
TEST_F(CabinetTest, CloseStopsThePlayerThenSaves) {
  make();
  c->machine().Tracker().Dirty = true;
  c->Close();
  EXPECT_EQ(p.Players()[0]->mode, FakePlayerState::Mode::Closed);
  EXPECT_EQ(p.Players()[0]->reader, nullptr);
  EXPECT_FALSE(c->playerOpen());
  EXPECT_TRUE(fs::exists(file("stats.json")));
  EXPECT_TRUE(fs::exists(file("settings.json")));
}

// Close writes the statistics first and the settings after them; the statistics only
// when there is something new since the last save.
TEST_F(CabinetTest, CloseSavesTheStatisticsThenTheSettings) {
  // LandedFiles records the order in which files appear in the folder. Only the two cabinet files
  // are compared, so stats.json must land before settings.json. It is left out when no game has
  // dirtied the tracker.
  struct Case {
    const char* name;
    bool gameCounted;
    std::vector<std::string> landed;
  };
  const Case cases[] = {
      {"a game counted", true, {"stats.json", "settings.json"}},
      {"nothing new to count", false, {"settings.json"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::create_directories(dir / "zandik");
    make();
    if (k.gameCounted) {
      ASSERT_NO_FATAL_FAILURE(startGame());
    }
    testing::LandedFiles watch(dir / "zandik");
    // The case is skipped on systems where a folder cannot be watched.
    if (!watch.Watching()) GTEST_SKIP() << "this system cannot watch a folder";
    c->Close();
    std::vector<std::string> landed;
    for (const std::string& n : watch.Names()) {
      if (n == "stats.json" || n == "settings.json") landed.push_back(n);
    }
    EXPECT_EQ(landed, k.landed);
    c.reset();
    fs::remove_all(dir / "zandik");
  }
}

// The idle count reaches 120 with the cursor still shown. It hides on the update after that.
// Moving the pointer, or a click, shows it again.
TEST_F(CabinetTest, CursorHidesAfter120IdleUpdates) {
  make();
  p.MoveCursor(10, 10);
  step();
  steps(120);
  EXPECT_EQ(c->idle(), 120);
  EXPECT_TRUE(p.CursorVisible());
  step();
  EXPECT_FALSE(p.CursorVisible());
  p.MoveCursor(11, 10);
  step();
  EXPECT_TRUE(p.CursorVisible());
  steps(130);
  click();  // a click wakes it too
  EXPECT_TRUE(p.CursorVisible());
}

TEST_F(CabinetTest, CursorStaysWhileTheEditorIsOpen) {
  make();
  p.MoveCursor(10, 10);
  step();
  steps(130);
  ASSERT_FALSE(p.CursorVisible());
  // While the editor is open the idle count stays at 0. The count starts again from the update
  // after the editor closes.
  tap(Key::Tab);  // the pointer counts as active from the update after it opens
  steps(200);
  EXPECT_EQ(c->idle(), 0);
  EXPECT_TRUE(p.CursorVisible());
  tap(Key::Tab);
  steps(120);
  EXPECT_EQ(c->idle(), 120);
  EXPECT_TRUE(p.CursorVisible());
  step();
  EXPECT_FALSE(p.CursorVisible());
}

// The scale is the largest whole number at which the canvas fits, or the exact fit when it does
// not fit at size 1. The picture is then centred. At 1000 x 600 the landscape canvas (398 x 224)
// takes min(2.51, 2.68) and goes down to 2, with X (1000-796)/2 = 102 and Y (600-448)/2 = 76. The
// classic canvas, 224 x 256 at 1194 x 672, gets 2, 373 and 80.
TEST_F(CabinetTest, ScaleAndOffset) {
  struct Case {
    std::string name;
    int w, h;
    int view;
    bool editor;
    double k, ox, oy;
  };
  const double small = 300.0 / 398.0;
  const Case cases[] = {
      {"landscape fits three times", 1194, 672, 0, false, 3, 0, 0},
      {"landscape, whole scale 2", 1000, 600, 0, false, 2, 102, 76},
      {"landscape, smaller than the canvas", 300, 200, 0, false, small, 0, (200 - 224 * small) / 2},
      {"classic", 1194, 672, 1, false, 2, 373, 80},
      {"editor", 1194, 672, 0, true, 3, 21, 12},
  };
  make();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    p.SetWindowSize(tc.w, tc.h);
    showView(tc.view, tc.editor);
    draw();
    EXPECT_DOUBLE_EQ(c->screen().placed().K, tc.k);
    EXPECT_DOUBLE_EQ(c->screen().placed().X, tc.ox);
    EXPECT_DOUBLE_EQ(c->screen().placed().Y, tc.oy);
  }
  // The picture lands where the numbers say. The editor's canvas is not black at its
  // edges, so its placement shows against the cleared window: at 1000 x 600 it is
  // drawn twice its size at (116, 84).
  p.SetWindowSize(1000, 600);
  // The editor's canvas (384 x 216) at scale 2 covers x 116 to 883 and y 84 to 515. The four
  // cleared checks sit one pixel outside each edge.
  showView(0, true);
  draw();
  const image::Color cleared{0, 0, 0, 255};
  const image::RGBA& s = p.Screen();
  const image::RGBA& editor = *c->shown();
  ASSERT_EQ(editor.Width(), present::EditorW);
  ASSERT_NE(editor.At(0, 0), cleared);
  for (auto [x, y] : {std::pair{0, 0}, {383, 215}, {100, 50}, {383, 0}}) {
    EXPECT_EQ(s.At(116 + 2 * x, 84 + 2 * y), editor.At(x, y));
    EXPECT_EQ(s.At(117 + 2 * x, 85 + 2 * y), editor.At(x, y));
  }
  EXPECT_EQ(s.At(115, 84), cleared);
  EXPECT_EQ(s.At(116, 83), cleared);
  EXPECT_EQ(s.At(884, 515), cleared);
  EXPECT_EQ(s.At(883, 516), cleared);
}

TEST_F(CabinetTest, LayoutUsesTheDeviceScale) {
  make();
  p.SetDeviceScale(1.5);
  // Layout multiplies the window size by the device scale: 1194 x 1.5 gives 1791, and 333 x 1.25
  // gives 416.
  EXPECT_EQ(c->Layout(1194, 672), (platform::Size{1791, 1008}));
  p.SetDeviceScale(1.25);
  EXPECT_EQ(c->Layout(333, 333), (platform::Size{416, 416}));
}

TEST_F(CabinetTest, CanvasConvertsWindowPositions) {
  make();
  // Before the first draw there is no placement, so every window point maps to (-1, -1).
  EXPECT_EQ(c->canvas(0, 0), (platform::Point{-1, -1}));
  EXPECT_EQ(c->canvas(500, 300), (platform::Point{-1, -1}));
  p.SetWindowSize(1000, 600);
  draw();
  EXPECT_EQ(c->canvas(102, 76), (platform::Point{0, 0}));
  EXPECT_EQ(c->canvas(103, 77), (platform::Point{0, 0}));
  EXPECT_EQ(c->canvas(104, 78), (platform::Point{1, 1}));
  // With k 2 and offset (102, 76), (101 - 102) / 2 is -0.5. This truncates to 0, so one pixel left
  // of the picture still maps to column 0. At (99, 73) the result is -1.5, which truncates to -1.
  EXPECT_EQ(c->canvas(101, 75), (platform::Point{0, 0}));  // truncated toward zero
  EXPECT_EQ(c->canvas(99, 73), (platform::Point{-1, -1}));
}

// The same image pointer across draws shows the screen image is kept. Switching to the classic
// view changes the canvas size, so the image is made again at 224 x 256.
TEST_F(CabinetTest, ScreenImageRemadeOnlyWhenTheCanvasSizeChanges) {
  make();
  draw();
  const platform::Image* first = c->screen().screen();
  draw();
  EXPECT_EQ(c->screen().screen(), first);
  EXPECT_EQ(c->screen().screen()->Bounds(), (platform::Size{398, 224}));
  tap(Key::L);
  draw();
  EXPECT_EQ(c->screen().screen()->Bounds(), (platform::Size{224, 256}));
}

// Counts pixels of colour in rows [y0, y1) of img.
int count(const image::RGBA& img, image::Color colour, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++) {
    for (int x = 0; x < img.Width(); x++) n += img.At(x, y) == colour;
  }
  return n;
}

TEST_F(CabinetTest, ToastShowsInEveryView) {
  make();
  struct View {
    std::string name;
    int view;
    bool editor;
    int height;
  };
  const View views[] = {{"landscape", 0, false, present::LandscapeH}, {"classic", 1, false, present::ClassicH}, {"editor", 0, true, present::EditorH}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    showView(v.view, v.editor);
    const int h = v.height;
    draw();
    ASSERT_EQ(c->shown()->Height(), h);
    // The toast is drawn in the highlight colour in the band from h-30 to h-25 of each view. The
    // test compares against the count before say, because the view may already use that colour
    // there.
    const int before = count(*c->shown(), stats::highlightColour, h - 30, h - 25);
    c->say("MACHINE RESET");
    draw();
    EXPECT_GT(count(*c->shown(), stats::highlightColour, h - 30, h - 25), before);
  }
}

TEST_F(CabinetTest, PanelsOnlyInStatisticsMode) {
  make(false, true);
  ASSERT_TRUE(c->plus());
  draw();
  // Rows 26 to 30 hold the panel title in the accent colour. None of that colour may remain there
  // once statistics mode is off.
  EXPECT_GT(count(*c->shown(), stats::accentColour, 26, 31), 0);  // the "ZANDIK+" title
  tap(Key::P);
  ASSERT_FALSE(c->plus());
  draw();
  EXPECT_EQ(count(*c->shown(), stats::accentColour, 26, 31), 0);
}

}  // namespace
}  // namespace zandik::cabinet
