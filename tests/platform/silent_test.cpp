/*
 * Drives the silent audio backend through a counting reader to check when it pulls samples: not
 * before Play, in buffer-sized requests while playing, not while paused, and never after Close or
 * after the player is destroyed. Pulls run on the backend's own thread, so the test waits with
 * sleeps and polling instead of expecting calls to happen at once.
 */
#include "platform/silent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zandik::platform {
namespace {

using namespace std::chrono_literals;

// Counts the pulls and what they asked for; fills half of each request, as a ring
// running dry would.
class Counter final : public Reader {
 public:
  size_t Read(uint8_t* buf, size_t n) override {
    for (size_t i = 0; i < n / 2; i++) buf[i] = 0x55;
    last = n;
    pulls++;
    if (closed) late++;
    return n / 2;
  }
  // The fields are atomic because Read runs on the player's thread while the test thread reads
  // them.
  std::atomic<int> pulls{0};
  std::atomic<size_t> last{0};
  std::atomic<bool> closed{false};
  std::atomic<int> late{0};
};

// Waits up to five seconds for at least n pulls.
bool waitPulls(const Counter& r, int n) {
  for (int i = 0; i < 500 && r.pulls < n; i++) std::this_thread::sleep_for(10ms);
  return r.pulls >= n;
}

TEST(SilentAudio, PullsABuffersWorthWhilePlayingAndNeverAfterClose) {
  std::unique_ptr<AudioContext> ctx = NewSilentAudioContext(48000);
  EXPECT_EQ(ctx->SampleRate(), 48000);
  Counter r;
  auto made = ctx->NewPlayer(r);
  ASSERT_TRUE(made.Ok()) << made.Error().Text;
  Player& p = *made.Value();
  EXPECT_FALSE(p.IsPlaying());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r.pulls, 0) << "nothing is pulled before Play";

  p.SetBufferSize(10ms);
  p.Play();
  EXPECT_TRUE(p.IsPlaying());
  ASSERT_TRUE(waitPulls(r, 3));
  // 10 ms at 48,000 Hz is 480 frames; 480 frames times 2 channels times 2 bytes is 1,920 bytes per
  // pull.
  EXPECT_EQ(r.last, 480u * 4) << "10 ms of 16-bit stereo at 48,000 Hz a pull";

  p.Pause();
  EXPECT_FALSE(p.IsPlaying());
  std::this_thread::sleep_for(50ms);  // a pull under way when pausing may still end
  const int paused = r.pulls;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(r.pulls, paused) << "no pulls while paused";

  p.Play();
  ASSERT_TRUE(waitPulls(r, paused + 2)) << "pulls again after Play";
  p.Close();
  // This is set only after Close has returned, so any Read counted in late began after Close
  // finished.
  r.closed = true;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(r.late, 0) << "the reader is never called once Close returns";
  EXPECT_FALSE(p.IsPlaying());
  p.Play();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r.late, 0) << "a closed player stays closed";
}

TEST(SilentAudio, DestroyingAPlayingPlayerStopsIt) {
  std::unique_ptr<AudioContext> ctx = NewSilentAudioContext(44100);
  Counter r;
  {
    auto made = ctx->NewPlayer(r);
    ASSERT_TRUE(made.Ok());
    made.Value()->Play();
    ASSERT_TRUE(waitPulls(r, 1));
  }
  // The player was destroyed at the closing brace above while still playing, so any pull from here
  // on counts as late.
  r.closed = true;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(r.late, 0);
}

}  // namespace
}  // namespace zandik::platform
