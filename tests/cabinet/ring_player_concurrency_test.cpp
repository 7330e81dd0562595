// The audio ring against a player that misbehaves, each side on its own thread as in
// the program (also run under ThreadSanitizer): a starved player gets silence at full
// length and, once sound comes, every value in order; a stalled player never holds the
// game up, and when it wakes it hears the newest quarter second and nothing older.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "cabinet/ring.h"

namespace zandik::cabinet {
namespace {

constexpr int rate = 48000;
constexpr int64_t quarterSecond = rate / 2;  // values: 12,000 stereo frames
constexpr int perUpdate = 1600;              // values one update writes at 48,000 Hz

// Stereo frame number p as a value that survives the 16-bit conversion exactly and is
// never silence: p + 1 modulo 29,999, plus a quarter step to stay clear of rounding.
float mark(int64_t p) { return (static_cast<float>(p % 29999 + 1) + 0.25f) / sampleScale; }
int markOf(int64_t p) { return static_cast<int>(p % 29999 + 1); }

// One update's worth of frames first, first + 1, ...
std::vector<float> update(int64_t first) {
  std::vector<float> v(perUpdate);
  for (int i = 0; i < perUpdate / 2; ++i) v[2 * i] = v[2 * i + 1] = mark(first + i);
  return v;
}

struct Frame {
  int l, r;
};

std::vector<Frame> frames(const std::vector<uint8_t>& bytes) {
  std::vector<Frame> out;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    out.push_back({static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8),
                   static_cast<int16_t>(bytes[i + 2] | bytes[i + 3] << 8)});
  }
  return out;
}

TEST(RingPlayer, StarvedPlayerHearsSilenceThenEveryValueInOrder) {
  ring r(quarterSecond);
  constexpr int updates = 60;
  std::atomic<bool> done{false};
  // The game writes a burst only once the player has taken everything: between bursts
  // the player is starved, and nothing is ever dropped.
  std::thread game([&] {
    for (int u = 0; u < updates; ++u) {
      while (r.size() > 0) std::this_thread::yield();
      r.write(update(int64_t{u} * perUpdate / 2));
    }
    done = true;
  });
  std::vector<uint8_t> buf(4096 + 2);
  int64_t next = 0, silent = 0;
  bool fullLength = true, inOrder = true, paired = true;
  while (!done || r.size() > 0) {
    fullLength = fullLength && r.Read(buf.data(), buf.size()) == 4096;
    for (const Frame& f : frames(std::vector<uint8_t>(buf.begin(), buf.begin() + 4096))) {
      paired = paired && f.l == f.r;
      if (f.l == 0) {
        ++silent;
        continue;
      }
      inOrder = inOrder && f.l == markOf(next);
      ++next;
    }
  }
  game.join();
  EXPECT_TRUE(fullLength);
  EXPECT_TRUE(paired);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(next, int64_t{updates} * perUpdate / 2);
  EXPECT_GT(silent, 0);
}

TEST(RingPlayer, StalledPlayerNeverHoldsTheGameUpAndResumesWithTheNewestQuarterSecond) {
  ring r(quarterSecond);
  std::mutex m;
  std::condition_variable cv;
  bool wake = false;
  std::atomic<bool> stalled{false};
  std::vector<uint8_t> heard;
  // The player reads once, then its device stalls (it stops calling Read) until the
  // game has run two seconds ahead; then it reads what waits and a little more.
  std::thread player([&] {
    std::vector<uint8_t> buf(1024);
    r.Read(buf.data(), buf.size());
    stalled = true;
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return wake; });
    heard.resize(static_cast<size_t>(quarterSecond) * 2 + 4096);
    EXPECT_EQ(r.Read(heard.data(), heard.size()), heard.size());
  });
  while (!stalled) std::this_thread::yield();
  constexpr int updates = 120;
  for (int u = 0; u < updates; ++u) {
    r.write(update(int64_t{u} * perUpdate / 2));
    ASSERT_LE(r.size(), quarterSecond);
  }
  {
    std::lock_guard<std::mutex> lock(m);
    wake = true;
  }
  cv.notify_one();
  player.join();

  const std::vector<Frame> got = frames(heard);
  const int64_t written = int64_t{updates} * perUpdate / 2;
  const int64_t kept = quarterSecond / 2;
  ASSERT_EQ(got.size(), static_cast<size_t>(kept) + 1024);
  for (int64_t i = 0; i < kept; ++i) {
    ASSERT_EQ(got[i].l, markOf(written - kept + i)) << "frame " << i;
    ASSERT_EQ(got[i].r, got[i].l);
  }
  for (size_t i = static_cast<size_t>(kept); i < got.size(); ++i) ASSERT_EQ(got[i].l | got[i].r, 0) << "frame " << i;
}

TEST(RingPlayer, GameAndPlayerAtMismatchedPacesBothRunToTheEnd) {
  // A player that asks for more than the game makes, then one that asks for less:
  // neither waits on the other beyond the lock, and the ring stays within bounds.
  for (int playerBytes : {16384, 256}) {
    SCOPED_TRACE(playerBytes);
    ring r(quarterSecond);
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};
    std::thread player([&] {
      std::vector<uint8_t> buf(static_cast<size_t>(playerBytes));
      while (!done) {
        r.Read(buf.data(), buf.size());
        ++reads;
      }
    });
    while (reads == 0) std::this_thread::yield();
    for (int u = 0; u < 600; ++u) {
      r.write(update(int64_t{u} * perUpdate / 2));
      EXPECT_LE(r.size(), quarterSecond);
    }
    done = true;
    player.join();
  }
}

}  // namespace
}  // namespace zandik::cabinet
