// The game loop writes while the audio thread reads. Run once (also under
// ThreadSanitizer): every value written is either read in order or dropped, never
// torn, duplicated or paired with the wrong channel.
#include "cabinet/ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zandik::cabinet {
namespace {

TEST(RingConcurrency, WriterAndReaderOnTwoThreads) {
  ring r(2000);
  std::atomic<bool> done{false};
  // Every value distinct and below full scale, so the order can be checked exactly.
  constexpr int frames = 299, perFrame = 100;
  // Left and right carry the same count so a misaligned pair is visible.
  std::thread writer([&] {
    std::vector<float> v(2 * perFrame);
    int n = 1;
    for (int f = 0; f < frames; f++) {
      for (int i = 0; i < perFrame; i++, n++) {
        float x = (static_cast<float>(n) + 0.25f) / 30000.0f;
        v[static_cast<size_t>(2 * i)] = x;
        v[static_cast<size_t>(2 * i + 1)] = x;
      }
      r.write(v);
      std::this_thread::yield();
    }
    done = true;
  });
  std::vector<uint8_t> buf(1024 + 3);
  int last = -1;
  bool ordered = true, paired = true;
  auto drain = [&] {
    ASSERT_EQ(r.Read(buf.data(), buf.size()), 1024u);
    for (size_t i = 0; i < 1024; i += 4) {
      int l = static_cast<int16_t>(buf[i] | buf[i + 1] << 8);
      int rr = static_cast<int16_t>(buf[i + 2] | buf[i + 3] << 8);
      paired = paired && l == rr;
      if (l == 0) continue;  // silence
      ordered = ordered && l > last;
      last = l;
    }
  };
  while (!done) drain();
  while (r.size() > 0) drain();
  writer.join();
  EXPECT_TRUE(paired);
  EXPECT_TRUE(ordered);
}

}  // namespace
}  // namespace zandik::cabinet
