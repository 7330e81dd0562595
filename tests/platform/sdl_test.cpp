// The SDL game loop in a real window on a private virtual X server: update
// pacing, input latching through SDL's event queue, drawing (checked on a
// screenshot of the window) and the audio thread. Skipped when no X server
// can be started here.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "image/png.h"
#include "platform/sdl/sdl.h"
#include "xserver.h"

// The desktop-bus and X libraries SDL loads keep allocations to the end of
// the process, some in libraries SDL has unloaded by then, so no suppression
// can name them: leak checking is off for this program alone (the sanitizers'
// other checks stay on).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace zandik::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class SdlLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testx::Xvfb>();
    if (server_->Display().empty()) return;
    setenv("DISPLAY", server_->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto made = sdl::New();
    if (made.Ok()) p_ = std::move(made.Value());
  }
  static void TearDownTestSuite() {
    p_.reset();
    server_.reset();
  }
  void SetUp() override {
    if (!p_) GTEST_SKIP() << "no virtual X server could be started, or SDL could not use it";
    p_->SetWindowSize(320, 200);
    p_->SetUpdatesPerSecond(60);
  }

  static inline std::unique_ptr<testx::Xvfb> server_;
  static inline std::unique_ptr<Platform> p_;
};

// A game that runs a script: fn(update number from 1) decides when to stop.
class Scripted : public Game {
 public:
  Scripted(Platform& p, std::function<Status(int)> fn) : p_(p), fn_(std::move(fn)) {}
  Status Update() override { return fn_(++updates); }
  void Draw(Image&) override { draws++; }
  Size Layout(int w, int h) override {
    outside = {w, h};
    const double s = p_.DeviceScale();
    return {static_cast<int>(w * s), static_cast<int>(h * s)};
  }
  Platform& p_;
  std::function<Status(int)> fn_;
  int updates = 0, draws = 0;
  Size outside;
};

TEST_F(SdlLoop, RunsSixtyUpdatesPerSecondOfWallTimeAndDraws) {
  Clock::time_point first, last;
  Scripted g(*p_, [&](int n) {
    if (n == 1) first = Clock::now();
    if (n < 61) return Status::Continue();
    last = Clock::now();
    return Status::Termination();
  });
  EXPECT_EQ(p_->Run(g), std::nullopt);
  const double secs = std::chrono::duration<double>(last - first).count();
  // Never faster than 60 a second (one update may run an eighth of a period
  // early); slower only when this shared machine is starved.
  EXPECT_GE(secs, 0.97);
  EXPECT_LE(secs, 5.0);
  EXPECT_GE(g.draws, 10);
  EXPECT_LE(g.draws, 2 * g.updates);
  EXPECT_EQ(g.outside, (Size{320, 200}));
  EXPECT_EQ(p_->DeviceScale(), 1.0);
}

void pushKey(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  SDL_PushEvent(&e);
}

void pushMouse(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

TEST_F(SdlLoop, KeyEventsBecomePerUpdateDurationsAndTapsAreNotLost) {
  std::vector<int> esc, space, mouse, digit5;
  Scripted g(*p_, [&](int n) {
    esc.push_back(p_->KeyDuration(Key::Escape));
    space.push_back(p_->KeyDuration(Key::Space));
    mouse.push_back(p_->MouseDuration());
    digit5.push_back(p_->KeyDuration(Key::Digit5));
    if (n == 2) {
      pushKey(SDL_SCANCODE_ESCAPE, true);  // a tap within one update gap
      pushKey(SDL_SCANCODE_ESCAPE, false);
      pushKey(SDL_SCANCODE_SPACE, true);
      pushMouse(true);
      pushMouse(false);
      pushKey(SDL_SCANCODE_KP_5, true);  // the keypad's 5 is not the 5 key
    }
    if (n == 5) pushKey(SDL_SCANCODE_SPACE, false);
    return n < 7 ? Status::Continue() : Status::Termination();
  });
  EXPECT_EQ(p_->Run(g), std::nullopt);
  // Every update sees the events pushed before it, even when the loop runs
  // several updates in one frame to catch up.
  EXPECT_EQ(esc, (std::vector<int>{0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(mouse, (std::vector<int>{0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(space, (std::vector<int>{0, 0, 1, 2, 3, 0, 0}));
  EXPECT_EQ(digit5, (std::vector<int>(7, 0)));
  pushKey(SDL_SCANCODE_KP_5, false);
}

// The keys beyond the arcade controls reach the game under their own names.
TEST_F(SdlLoop, ComfortAndSaveStateKeysAreRead) {
  const std::pair<SDL_Scancode, Key> keys[] = {
      {SDL_SCANCODE_F1, Key::F1},       {SDL_SCANCODE_F2, Key::F2},           {SDL_SCANCODE_F4, Key::F4},
      {SDL_SCANCODE_F6, Key::F6},       {SDL_SCANCODE_F7, Key::F7},           {SDL_SCANCODE_F9, Key::F9},
      {SDL_SCANCODE_F10, Key::F10},     {SDL_SCANCODE_F12, Key::F12},         {SDL_SCANCODE_PAUSE, Key::Pause},
      {SDL_SCANCODE_BACKSPACE, Key::Backspace}, {SDL_SCANCODE_RSHIFT, Key::RightShift},
  };
  std::vector<int> seen;
  Scripted g(*p_, [&](int n) {
    if (n == 2) {
      for (const auto& [sc, k] : keys) pushKey(sc, true), pushKey(sc, false);
    }
    if (n == 3) {
      for (const auto& [sc, k] : keys) seen.push_back(p_->KeyDuration(k));
      // The left shift key is not the right one.
      pushKey(SDL_SCANCODE_LSHIFT, true);
    }
    if (n == 4) seen.push_back(p_->KeyDuration(Key::RightShift));
    return n < 5 ? Status::Continue() : Status::Termination();
  });
  EXPECT_EQ(p_->Run(g), std::nullopt);
  pushKey(SDL_SCANCODE_LSHIFT, false);
  std::vector<int> want(std::size(keys), 1);
  want.push_back(0);
  EXPECT_EQ(seen, want);
}

// Draws a 2 x 2 image of four colours at scale 8 and position (10, 20), and
// the debug text "Hi" at (60, 60); the screenshot must show exactly that.
TEST_F(SdlLoop, ImagesScaleNearestNeighbourAndTextPrints) {
  const auto xdotool = testx::FindProgram("xdotool");
  const auto import = testx::FindProgram("import");
  if (!xdotool || !import) GTEST_SKIP() << "xdotool and ImageMagick's import are needed for the screenshot";
  p_->SetWindowTitle("sdl loop drawing");
  const std::string shot = (std::filesystem::path(ZANDIK_BINARY_DIR) / "tests" / "platform" / "sdl_draw.png").string();
  std::filesystem::remove(shot);
  const std::vector<std::string> env = {"DISPLAY=" + server_->Display()};

  class Painter : public Game {
   public:
    Painter(Platform& p, std::function<Status(int)> fn) : p_(p), fn_(std::move(fn)) {}
    Status Update() override { return fn_(++n_); }
    void Draw(Image& screen) override {
      if (!img_) {
        img_ = p_.NewImage(2, 2);
        image::RGBA px(2, 2);
        px.Set(0, 0, {255, 0, 0, 255});
        px.Set(1, 0, {0, 255, 0, 255});
        px.Set(0, 1, {0, 0, 255, 255});
        px.Set(1, 1, {255, 255, 255, 255});
        img_->Upload(px);
      }
      screen.DrawImage(*img_, {8, 8, 10, 20});
      p_.DebugPrint(screen, "Hi", 60, 60);
    }
    Size Layout(int w, int h) override { return {w, h}; }

   private:
    Platform& p_;
    std::function<Status(int)> fn_;
    std::unique_ptr<Image> img_;
    int n_ = 0;
  };
  Painter g(*p_, [&](int n) {
    if (n < 20) return Status::Continue();
    // The loop waits here while the window shows the last frame.
    auto id = testx::Capture({*xdotool, "search", "--name", "^sdl loop drawing$"}, env);
    if (id && !id->empty()) {
      testx::Capture({*import, "-window", id->substr(0, id->find('\n')), shot}, env);
    }
    return Status::Termination();
  });
  EXPECT_EQ(p_->Run(g), std::nullopt);
  image::RGBA got;
  ASSERT_EQ(image::ReadPNG(shot, got), "") << "no screenshot";
  ASSERT_EQ(got.Width(), 320);
  ASSERT_EQ(got.Height(), 200);
  auto rgb = [&](int x, int y) {
    const image::Color c = got.At(x, y);
    return (c.R << 16) | (c.G << 8) | c.B;
  };
  EXPECT_EQ(rgb(9, 20), 0x000000);
  EXPECT_EQ(rgb(10, 19), 0x000000);
  EXPECT_EQ(rgb(10, 20), 0xFF0000);
  EXPECT_EQ(rgb(17, 27), 0xFF0000);
  EXPECT_EQ(rgb(18, 27), 0x00FF00);
  EXPECT_EQ(rgb(25, 28), 0xFFFFFF);
  EXPECT_EQ(rgb(10, 35), 0x0000FF);
  EXPECT_EQ(rgb(26, 20), 0x000000);
  EXPECT_EQ(rgb(10, 36), 0x000000);
  // 'H' has its left column lit from the top row; 'i' its dot at column 2.
  EXPECT_EQ(rgb(60, 60), 0xFFFFFF);
  EXPECT_EQ(rgb(61, 60), 0x000000);
  EXPECT_EQ(rgb(60 + 6 + 2, 60), 0xFFFFFF);
  EXPECT_EQ(rgb(59, 60), 0x000000);
}

class Counter : public Reader {
 public:
  size_t Read(uint8_t* buf, size_t n) override {
    calls++;
    for (size_t i = 0; i < n; i++) buf[i] = 0;
    return n;
  }
  std::atomic<int> calls{0};
};

TEST_F(SdlLoop, AudioPlayerPullsOnItsOwnThreadUntilClosed) {
  auto ctx = p_->NewAudioContext(48000);
  ASSERT_TRUE(ctx.Ok()) << ctx.Error().Text;
  EXPECT_FALSE(p_->NewAudioContext(44100).Ok());
  Counter r;
  auto made = ctx.Value()->NewPlayer(r);
  ASSERT_TRUE(made.Ok()) << made.Error().Text;
  Player& pl = *made.Value();
  pl.SetBufferSize(70ms);
  EXPECT_EQ(r.calls, 0) << "nothing is pulled before Play";
  pl.Play();
  EXPECT_TRUE(pl.IsPlaying());
  const auto until = Clock::now() + 5s;
  while (r.calls < 2 && Clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_GE(r.calls, 2);
  pl.Pause();
  EXPECT_FALSE(pl.IsPlaying());
  pl.Close();
  const int after = r.calls;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(r.calls, after) << "a closed player never reads again";
}

}  // namespace
}  // namespace zandik::platform
