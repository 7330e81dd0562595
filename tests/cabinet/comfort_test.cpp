// Pause, frame advance, fast-forward, screenshots and the help overlay, through the
// scripted platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <span>

#include "cabinet_fixture.h"
#include "image/png.h"
#include "present/present.h"
#include "stats/panels.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;

// The 16-bit left samples of what the player pulls for n stereo frames.
std::vector<int> pullLeft(platform::FakePlatform& p, size_t n) {
  const std::vector<uint8_t> b = p.Players()[0]->Pull(n * 4);
  std::vector<int> out;
  for (size_t i = 0; i + 3 < b.size(); i += 4) out.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
  return out;
}

// zandik-YYYYMMDD-HHMMSS-mmm.png, or with -N before .png.
bool shotName(const std::string& n) {
  const std::string shape = "zandik-########-######-###";
  if (n.size() < shape.size() + 4 || n.compare(n.size() - 4, 4, ".png") != 0) return false;
  for (size_t i = 0; i < shape.size(); i++) {
    if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(n[i])) : n[i] != shape[i]) return false;
  }
  const std::string rest = n.substr(shape.size(), n.size() - 4 - shape.size());
  if (rest.empty()) return true;
  return rest.size() >= 2 && rest[0] == '-' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

std::vector<fs::path> shots(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(CabinetTest, PauseStopsTheBoardAndFrameAdvanceRunsExactlyOne) {
  struct Case {
    std::string name;
    bool pad;
  };
  for (const Case& k : {Case{"keyboard", false}, Case{"gamepad", true}}) {
    SCOPED_TRACE(k.name);
    make();
    p.ConnectPad(1);
    auto pause = [&] {
      if (!k.pad) return tap(Key::Pause);
      p.SetPadButton(1, PadButton::Center, true);
      platform::Status s = step();
      p.SetPadButton(1, PadButton::Center, false);
      return s;
    };
    // On the pad the fast-forward trigger steps while paused.
    auto advance = [&](int hold) {
      if (k.pad) {
        p.SetPadButton(1, PadButton::RightTrigger, true);
      } else {
        p.KeyDown(Key::F10);
      }
      steps(hold);
      p.SetPadButton(1, PadButton::RightTrigger, false);
      p.KeyUp(Key::F10);
      step();  // a pad is polled: its release must be seen before the next press
    };

    steps(3);
    ASSERT_EQ(c->machine().Board().Frames, 3u);
    pause();
    steps(300);
    EXPECT_EQ(c->machine().Board().Frames, 3u);
    EXPECT_EQ(c->frames(), 304);  // updates go on
    EXPECT_EQ(c->screen().toast(), "PAUSED");
    EXPECT_GT(c->screen().toastLeft(), 0);

    advance(1);
    EXPECT_EQ(c->machine().Board().Frames, 4u);
    advance(10);  // held: still one frame
    EXPECT_EQ(c->machine().Board().Frames, 5u);
    EXPECT_EQ(c->screen().toast(), "PAUSED");

    pause();
    EXPECT_EQ(c->machine().Board().Frames, 6u);
    EXPECT_EQ(c->screen().toastLeft(), 0);  // the toast goes with the pause
    steps(2);
    EXPECT_EQ(c->machine().Board().Frames, 8u);
    // Running, F10 is no extra frame.
    tap(Key::F10);
    EXPECT_EQ(c->machine().Board().Frames, 9u);
    c.reset();
  }
}

TEST_F(CabinetTest, PausedGameTakesNoInputButTheCabinetStillAnswers) {
  make();
  tap(Key::Pause);
  p.KeyDown(Key::Z);
  step();
  EXPECT_EQ(c->machine().Board().In1, 0xFF);  // the last frame's input, not the held fire
  // A toast of its own shows its time, then the pause's comes back.
  tap(Key::P);
  EXPECT_EQ(c->screen().toast(), "ZANDIK+ OFF");
  steps(static_cast<int>(toastUpdates));
  EXPECT_EQ(c->screen().toast(), "PAUSED");
  EXPECT_GT(c->screen().toastLeft(), 0);
  tap(Key::L);
  EXPECT_EQ(c->view(), 1);
  tap(Key::Tab);
  EXPECT_TRUE(c->editorOpen());
  tap(Key::Escape);
  EXPECT_FALSE(c->editorOpen());
  // Frame advance takes the input held with it.
  tap(Key::F10);
  EXPECT_EQ(c->machine().Board().In1, 0xEF);
  EXPECT_TRUE(tap(Key::Escape).IsTermination());
}

TEST_F(CabinetTest, PauseRampsTheSoundToSilenceOnce) {
  const fs::path cart = fs::path(ZANDIK_BINARY_DIR) / "cartridge" / "zandik.zip";
  if (!fs::exists(cart)) GTEST_SKIP() << "the bundled cartridge is not built";
  auto r = New(p, {cart}, Options{});
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  c = std::move(r.Value());
  // Into the attract mode's tune, until an update ends loud; the device takes all of
  // each update's sound, so the ring is empty before the pause.
  int last = 0;
  for (int i = 0; i < 2400 && std::abs(last) < 3000; i++) {
    step();
    pullLeft(p, 4000);
    const std::span<const float> s = c->frameSamples();
    ASSERT_GE(s.size(), 2u);
    last = present::PCM16(s[s.size() - 2]);
  }
  ASSERT_GE(std::abs(last), 3000) << "no loud update in the attract mode";
  tap(Key::Pause);
  const std::vector<int> ramp = pullLeft(p, 2000);
  ASSERT_GE(ramp.size(), 240u);
  EXPECT_NEAR(ramp[0], last, std::abs(last) / 150 + 2);  // from the last value played
  const auto firstZero = std::find(ramp.begin(), ramp.end(), 0) - ramp.begin();
  EXPECT_GE(firstZero, 200);  // 5 ms at 48 kHz: 240 steps down
  EXPECT_LE(firstZero, 241);
  for (size_t i = 1; i < ramp.size(); i++) EXPECT_LE(std::abs(ramp[i] - ramp[i - 1]), std::abs(last) / 200 + 2) << i;
  steps(10);
  EXPECT_EQ(c->audio().size(), 0);  // silence: nothing more is fed
}

// Two cabinets on the cartridge with the same input: one pauses between two frames.
// Its first 5 ms after the pause are the other's sound scaled up from zero, the rest
// the same samples.
TEST_F(CabinetTest, ResumeRisesFromSilenceIntoTheSameSound) {
  const fs::path cart = fs::path(ZANDIK_BINARY_DIR) / "cartridge" / "zandik.zip";
  if (!fs::exists(cart)) GTEST_SKIP() << "the bundled cartridge is not built";
  platform::FakePlatform q;
  auto a = New(p, {cart}, Options{});
  auto b = New(q, {cart}, Options{});
  ASSERT_TRUE(a.Ok() && b.Ok());
  Cabinet& paused = *a.Value();
  Cabinet& twin = *b.Value();
  // Into the attract mode's tune, until a frame is loud.
  int peak = 0;
  std::vector<int> raw;
  for (int i = 0; i < 1200 && peak < 3000; i++) {
    p.Step(paused);
    q.Step(twin);
    pullLeft(p, 4000);
    raw = pullLeft(q, 4000);
    peak = 0;
    for (int v : raw) peak = std::max(peak, std::abs(v));
  }
  ASSERT_GE(peak, 3000) << "the cartridge made no sound";
  p.KeyDown(Key::Pause);
  p.Step(paused);
  p.KeyUp(Key::Pause);
  for (int i = 0; i < 5; i++) p.Step(paused);
  pullLeft(p, 4000);  // the ramp down
  p.KeyDown(Key::Pause);
  p.Step(paused);
  p.KeyUp(Key::Pause);
  q.Step(twin);
  const std::vector<int> got = pullLeft(p, 800);
  const std::vector<int> want = pullLeft(q, 800);
  ASSERT_EQ(got.size(), want.size());
  const size_t ramp = 240;
  for (size_t i = 0; i < got.size(); i++) {
    const double scaled = i < ramp ? want[i] * static_cast<double>(i) / ramp : want[i];
    EXPECT_NEAR(got[i], scaled, 2) << i;
  }
}

TEST_F(CabinetTest, FastForwardRunsAsManyFramesAsTheBudgetAllows) {
  struct Case {
    int64_t frameMs;  // what each board frame costs by the clock
    int frames;       // board frames per update
  };
  const Case cases[] = {{0, 8}, {1, 8}, {2, 5}, {4, 2}, {10, 1}, {30, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frameMs);
    int64_t t = 0;
    make(false, false, false, [&t, &k] { return t += k.frameMs * 1'000'000; });
    p.KeyDown(Key::RightShift);
    steps(2);  // the first update learns the cost
    const uint64_t before = c->machine().Board().Frames;
    steps(5);
    EXPECT_EQ(c->machine().Board().Frames - before, 5u * static_cast<uint64_t>(k.frames));
    p.KeyUp(Key::RightShift);
    steps(1);
    EXPECT_EQ(c->machine().Board().Frames - before, 5u * static_cast<uint64_t>(k.frames) + 1);
    c.reset();
  }
}

TEST_F(CabinetTest, FastForwardByTriggerKeepsTheRingAsShortAsNormalPlay) {
  make(false, false, false, [] { return int64_t{0}; });
  p.ConnectPad(1);
  // The device pulls one update's worth per update.
  int64_t normal = 0, fast = 0;
  for (int i = 0; i < 60; i++) {
    step();
    normal = std::max(normal, c->audio().size());
    pullLeft(p, 800);
  }
  p.SetPadButton(1, PadButton::RightTrigger, true);
  const uint64_t before = c->machine().Board().Frames;
  for (int i = 0; i < 120; i++) {
    step();
    fast = std::max(fast, c->audio().size());
    pullLeft(p, 800);
  }
  EXPECT_EQ(c->machine().Board().Frames - before, 120u * ffMaxFrames);
  EXPECT_LE(fast, normal + 16);
  EXPECT_LT(fast, c->audio().capacity() / 4);
}

TEST_F(CabinetTest, ScreenshotIsTheShownCanvasAsPNG) {
  make();
  struct View {
    std::string name;
    int view;
    bool editor;
  };
  const View views[] = {{"landscape", 0, false}, {"classic", 1, false}, {"editor", 0, true}};
  const fs::path folder = file("screenshots");
  size_t n = 0;
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    showView(v.view, v.editor);
    draw();
    const image::RGBA want = *c->shown();
    // Neither a toast nor the help overlay gets into the picture.
    c->say("MACHINE RESET");
    p.KeyDown(Key::F1);
    p.KeyDown(Key::F12);
    step();
    p.KeyUp(Key::F1);
    p.KeyUp(Key::F12);
    ASSERT_TRUE(c->comfort().helpShown());
    draw();
    tap(Key::F1);
    EXPECT_EQ(c->screen().toast(), "SCREENSHOT SAVED");
    const std::vector<fs::path> files = shots(folder);
    ASSERT_EQ(files.size(), ++n);
    image::RGBA got;
    ASSERT_EQ(image::ReadPNG(files.back().string(), got), "");
    EXPECT_EQ(got.Width(), want.Width());
    EXPECT_EQ(got.Pix, want.Pix);  // native size
  }
  for (const fs::path& f : shots(folder)) EXPECT_TRUE(shotName(f.filename().string())) << f;
  // A second shot in the same millisecond gets a name of its own.
  tap(Key::F12);
  draw();
  tap(Key::F12);
  draw();
  EXPECT_EQ(shots(folder).size(), n + 2);
}

TEST_F(CabinetTest, ScreenshotThatCannotBeWrittenIsAToast) {
  struct Case {
    std::string name;
    bool noConfig;
  };
  for (const Case& k : {Case{"no configuration folder", true}, Case{"a file where the folder goes", false}}) {
    SCOPED_TRACE(k.name);
    if (k.noConfig) {
      auto r = build(p, roms, Options{});
      ASSERT_TRUE(r.Ok());
      c = std::move(r.Value());
    } else {
      make();
      fs::create_directories(dir / "zandik");
      std::ofstream(file("screenshots")) << "in the way";
    }
    tap(Key::F12);
    draw();
    EXPECT_EQ(c->screen().toast(), "SCREENSHOT FAILED");
    EXPECT_FALSE(c->comfort().shotDue());  // not retried every frame
    step();
    draw();
    c.reset();
  }
}

// Pixels of colour col in rows y0 to y1 (exclusive) and columns x0 onwards.
int countIn(const image::RGBA& img, image::Color col, int y0, int y1, int x0 = 0) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, img.Height()); y++) {
    for (int x = x0; x < img.Width(); x++) {
      if (img.At(x, y) == col) n++;
    }
  }
  return n;
}

TEST_F(CabinetTest, HelpOverlayInEveryViewFitsAboveTheToast) {
  make();
  struct View {
    std::string name;
    int view;
    bool editor;
  };
  const View views[] = {{"landscape", 0, false}, {"classic", 1, false}, {"editor", 0, true}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    showView(v.view, v.editor);
    tap(Key::F1);
    ASSERT_TRUE(c->comfort().helpShown());
    ASSERT_EQ(c->screen().toastLeft(), 0);
    draw();
    const image::RGBA& img = *c->shown();
    const int h = img.Height();
    // Labels fill the page, and none reach the toast's rows or the right edge.
    EXPECT_GT(countIn(img, stats::labelColour, 0, h - 34), 500);
    EXPECT_EQ(countIn(img, stats::labelColour, h - 34, h) + countIn(img, stats::valueColour, h - 34, h), 0);
    EXPECT_EQ(countIn(img, stats::valueColour, 0, h, img.Width() - 2), 0);
    if (const char* out = std::getenv("ZANDIK_HELP_PNG")) {
      image::WritePNG(std::string(out) + "-" + v.name + ".png", img);
    }
    tap(Key::F1);
    EXPECT_FALSE(c->comfort().helpShown());
  }
  // Escape closes the overlay only: the editor stays, the game does not quit.
  tap(Key::F1);
  EXPECT_TRUE(tap(Key::Escape).IsContinue());
  EXPECT_FALSE(c->comfort().helpShown());
  EXPECT_TRUE(c->editorOpen());
  tap(Key::Tab);
  ASSERT_FALSE(c->editorOpen());
  tap(Key::F1);
  EXPECT_TRUE(tap(Key::Escape).IsContinue());
  EXPECT_FALSE(c->comfort().helpShown());
  EXPECT_TRUE(tap(Key::Escape).IsTermination());
}

}  // namespace
}  // namespace zandik::cabinet
