/*
 * Checks the fake platform that stands in for a real window and audio device. It covers
 * nearest-neighbour drawing under a Transform, the audio context and player state machine, how Run
 * ends, gamepad reporting, and debug text. Tests drive the fake through hooks such as BeforeUpdate
 * and CloseAfter and read back what it recorded: Players, Updates, LastLayout, Screen and
 * PrintedTexts.
 */
#include "platform/fake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zandik::platform {
namespace {

// A source whose every pixel names its own coordinates.
image::RGBA numbered(int w, int h) {
  image::RGBA img(w, h);
  for (int y = 0; y < h; y++) {
    // Red holds x and green y, each cut to a byte, so a sampled pixel names its source. Blue 1 and
    // alpha 255 set it apart from untouched pixels, whose alpha is 0.
    for (int x = 0; x < w; x++) img.Set(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 1, 255});
  }
  return img;
}

TEST(DrawScaled, IntegerScaleCentredCoversExactlyTheScaledBlock) {
  // A 398 x 224 canvas in a 1000 x 600 window: scale 2 at (102, 76).
  const image::RGBA src = numbered(398, 224);
  image::RGBA dst(1000, 600);
  DrawScaled(dst, src, {2, 2, 102, 76});
  EXPECT_EQ(dst.At(101, 76).A, 0);
  EXPECT_EQ(dst.At(102, 75).A, 0);
  EXPECT_EQ(dst.At(102, 76), (image::Color{0, 0, 1, 255}));
  EXPECT_EQ(dst.At(103, 77), (image::Color{0, 0, 1, 255}));
  EXPECT_EQ(dst.At(104, 78), (image::Color{1, 1, 1, 255}));
  // The last source pixel (397, 223) covers offsets 2*397+1 = 795 and 2*223+1 = 447, and its red
  // is 397 & 0xFF because of the byte cast.
  EXPECT_EQ(dst.At(102 + 795, 76 + 447), (image::Color{397 & 0xFF, 223, 1, 255}));
  // 796 = 2 * 398 is one column past the scaled image, so it stays untouched.
  EXPECT_EQ(dst.At(102 + 796, 76).A, 0);
  EXPECT_EQ(dst.At(102, 76 + 448).A, 0);
}

TEST(DrawScaled, FractionalScaleAndOffsetsSampleUnderThePixelCentre) {
  struct Case {
    Transform t;
    int x, y;          // destination pixel
    int u, v;          // expected source pixel, -1 for none
  } cases[] = {
      {{0.5, 0.5, 0, 0}, 0, 0, 1, 1},        // centre 0.5 -> source 1.0
      {{0.5, 0.5, 0, 0}, 3, 2, 7, 5},
      {{3, 3, 0.5, 0.5}, 0, 0, 0, 0},        // centre 0.5 lies on the edge: inside
      {{3, 3, 0.6, 0}, 0, 0, -1, -1},        // centre 0.5 left of 0.6: outside
      {{1, 1, -2, -3}, 0, 0, 2, 3},          // moved partly off the top-left
      {{300.0 / 398, 300.0 / 398, 0, 20}, 299, 20, 397, 0},
  };
  const image::RGBA src = numbered(398, 224);
  // Each destination pixel's centre is mapped back as (centre - offset) / scale. With scale 0.5,
  // pixel (3, 2) has centre (3.5, 2.5), which maps to source (7, 5). In the last case, (299.5 *
  // 398 / 300, 0.5 * 398 / 300) is about (397.3, 0.66), which gives source (397, 0).
  for (const Case& c : cases) {
    image::RGBA dst(400, 300);
    DrawScaled(dst, src, c.t);
    const image::Color got = dst.At(c.x, c.y);
    if (c.u < 0) {
      EXPECT_EQ(got.A, 0) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(got, (image::Color{static_cast<uint8_t>(c.u), static_cast<uint8_t>(c.v), 1, 255}))
          << c.x << "," << c.y;
    }
  }
}

TEST(DrawScaled, DegenerateScalesDrawNothing) {
  const image::RGBA src = numbered(4, 4);
  // A zero, negative or NaN scale must each leave every destination byte zero.
  for (Transform t : {Transform{0, 1, 0, 0}, Transform{1, -1, 0, 0}, Transform{std::nan(""), 1, 0, 0}}) {
    image::RGBA dst(8, 8);
    DrawScaled(dst, src, t);
    for (uint8_t b : dst.Pix) ASSERT_EQ(b, 0);
  }
}

// Reader that fills each request with a running count, so the pulled bytes show the order in which
// they were read.
class CountingReader : public Reader {
 public:
  size_t Read(uint8_t* buf, size_t n) override {
    for (size_t i = 0; i < n; i++) buf[i] = static_cast<uint8_t>(next++);
    return n;
  }
  int next = 0;
};

TEST(FakePlatform, AudioPlayerLifecycle) {
  FakePlatform p;
  auto ctx = p.NewAudioContext(48000);
  ASSERT_TRUE(ctx.Ok());
  EXPECT_EQ(ctx.Value()->SampleRate(), 48000);
  EXPECT_TRUE(p.NewAudioContext(48000).Ok()) << "the same context again";
  EXPECT_FALSE(p.NewAudioContext(44100).Ok()) << "one context per process";

  CountingReader r;
  auto made = ctx.Value()->NewPlayer(r);
  ASSERT_TRUE(made.Ok());
  Player& pl = *made.Value();
  // Players() holds the fake's record of each player made, here the first, which shows what the
  // Player calls did.
  auto& st = *p.Players().at(0);
  pl.SetBufferSize(std::chrono::milliseconds(70));
  pl.Play();
  EXPECT_TRUE(pl.IsPlaying());
  EXPECT_EQ(st.buffer.count(), 70);
  // Pull draws 4 bytes through the Reader, and they are 0 to 3 because the counter starts at zero.
  EXPECT_EQ(st.Pull(4), (std::vector<uint8_t>{0, 1, 2, 3}));
  pl.Pause();
  EXPECT_EQ(st.mode, FakePlayerState::Mode::Paused);
  pl.Close();
  // Play after Close is ignored: the mode stays Closed.
  pl.Play();
  EXPECT_EQ(st.mode, FakePlayerState::Mode::Closed);
  EXPECT_TRUE(st.Pull(4).empty()) << "a closed player never reads again";

  // Makes the next NewPlayer fail with this text.
  p.FailPlayers("no audio device");
  auto failed = ctx.Value()->NewPlayer(r);
  EXPECT_FALSE(failed.Ok());
  EXPECT_EQ(failed.Error().Text, "no audio device");
}

// Quits on the third press of Escape; draws a 2 x 2 block where the cursor is.
class Probe : public Game {
 public:
  explicit Probe(Platform& p) : p_(p) {}
  Status Update() override {
    // Only a duration of 1, the update a key went down, counts as a press, so a held key counts
    // once.
    if (p_.KeyDuration(Key::Escape) == 1 && ++escapes == 3) return Status::Termination();
    if (p_.KeyDuration(Key::F3) == 1) return Status::Error("boom");
    return Status::Continue();
  }
  void Draw(Image& screen) override {
    auto img = p_.NewImage(1, 1);
    image::RGBA px(1, 1);
    px.Set(0, 0, {9, 9, 9, 255});
    img->Upload(px);
    const Point c = p_.CursorPosition();
    // Scale 2 draws the 1 x 1 image as a 2 x 2 block with its corner at the cursor.
    screen.DrawImage(*img, {2, 2, double(c.X), double(c.Y)});
  }
  Size Layout(int w, int h) override {
    // Returns the window size times DeviceScale, so 100 x 50 at scale 2 is recorded as 200 x 100.
    const double s = p_.DeviceScale();
    return {static_cast<int>(w * s), static_cast<int>(h * s)};
  }
  Platform& p_;
  int escapes = 0;
};

TEST(FakePlatform, RunEndsOnTerminationOnErrorOrWhenClosed) {
  FakePlatform p;
  p.SetWindowSize(100, 50);
  p.SetDeviceScale(2);
  Probe g(p);
  // i counts from 0, so Escape goes down before updates 0, 2 and 4. The third press ends the run
  // on update 4, the fifth. The last Draw came after update 3, with the cursor at (3, 0).
  p.BeforeUpdate = [&](int64_t i) {
    if (i % 2 == 0) p.KeyDown(Key::Escape); else p.KeyUp(Key::Escape);
    p.MoveCursor(int(i), 0);
  };
  EXPECT_EQ(p.Run(g), std::nullopt);
  EXPECT_EQ(p.Updates(), 5);
  EXPECT_EQ(p.LastLayout(), (Size{200, 100}));
  EXPECT_EQ(p.Screen().At(3, 1), (image::Color{9, 9, 9, 255})) << "drawn at the cursor of update 3";
  EXPECT_EQ(p.Screen().At(0, 0), (image::Color{0, 0, 0, 255})) << "cleared to black";

  Probe e(p);
  p.BeforeUpdate = [&](int64_t i) {
    // A tap presses and releases between two updates, yet still reads as duration 1, so Update
    // returns the error.
    if (i == 2) p.Tap(Key::F3);
  };
  EXPECT_EQ(p.Run(e), std::optional<std::string>("boom"));

  Probe idle(p);
  p.BeforeUpdate = nullptr;
  // CloseAfter ends a game that would never stop after that many updates. Updates keeps counting
  // across runs, hence the difference.
  p.CloseAfter = 10;
  const int64_t before = p.Updates();
  EXPECT_EQ(p.Run(idle), std::nullopt);
  EXPECT_EQ(p.Updates() - before, 10);
}

TEST(FakePlatform, GamepadsReportOnlyThroughAStandardLayout) {
  FakePlatform p;
  p.ConnectPad(3);
  // false connects pad 5 without a standard layout: it is listed, but its buttons read as not
  // held.
  p.ConnectPad(5, false);
  p.SetPadButton(3, PadButton::Start, true);
  p.SetPadAxis(3, PadAxis::LeftX, -0.75);
  p.SetPadButton(5, PadButton::Start, true);
  EXPECT_EQ(p.Gamepads(), (std::vector<PadID>{3, 5}));
  EXPECT_TRUE(p.PadButtonHeld(3, PadButton::Start));
  EXPECT_EQ(p.PadAxisValue(3, PadAxis::LeftX), -0.75);
  EXPECT_FALSE(p.IsStandardGamepad(5));
  EXPECT_FALSE(p.PadButtonHeld(5, PadButton::Start));
  p.DisconnectPad(3);
  // Once disconnected, pad 3 reads as released and drops out of the list.
  EXPECT_FALSE(p.PadButtonHeld(3, PadButton::Start));
  EXPECT_EQ(p.Gamepads(), (std::vector<PadID>{5}));
}

TEST(FakePlatform, DebugPrintIsRecordedAndDrawn) {
  FakePlatform p;
  auto img = p.NewImage(40, 30);
  p.DebugPrint(*img, "Hi\nyo", 6, 6);
  const auto& pix = static_cast<FakeImage&>(*img).Pixels();
  EXPECT_EQ(pix.At(6, 6), (image::Color{255, 255, 255, 255}));  // H's top-left
  EXPECT_EQ(pix.At(5, 6).A, 0);
  // Both lines of text form one recorded call.
  EXPECT_EQ(p.PrintedTexts().size(), 1u);
}

}  // namespace
}  // namespace zandik::platform
