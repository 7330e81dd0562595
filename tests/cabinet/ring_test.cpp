#include "cabinet/ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <vector>

namespace zandik::cabinet {
namespace {

std::vector<uint8_t> readBytes(ring& r, size_t n, uint8_t fill = 0xEE) {
  std::vector<uint8_t> out(n, fill);
  EXPECT_EQ(r.Read(out.data(), n), n / 4 * 4);
  return out;
}

TEST(Ring, EmptyReadsSilenceAtFullLength) {
  ring r(24000);
  auto b = readBytes(r, 4096);
  EXPECT_EQ(b, std::vector<uint8_t>(4096, 0));
}

TEST(Ring, ShortReadFillsWholeFramesOnly) {
  ring r(24000);
  r.write(std::vector<float>{0.5f, 0.5f});
  auto b = readBytes(r, 6);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x98, 0x3A, 0x98, 0x3A, 0xEE, 0xEE}));
}

TEST(Ring, ConvertsToSixteenBitLittleEndian) {
  struct Case {
    float l, r;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {1.0f, -1.0f, {0x30, 0x75, 0xD0, 0x8A}},
      {0.5f, -0.5f, {0x98, 0x3A, 0x68, 0xC5}},
      {0.00001f, -0.00001f, {0, 0, 0, 0}},  // truncated toward zero
      {0.0f, 0.0f, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ring r(100);
    r.write(std::vector<float>{c.l, c.r});
    EXPECT_EQ(readBytes(r, 4), c.bytes) << c.l << ", " << c.r;
  }
}

TEST(Ring, KeepsOrderAcrossReadsAndWraps) {
  ring r(6);
  // Enough traffic to wrap the storage several times.
  for (int round = 0; round < 5; round++) {
    r.write(std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f});
    auto b = readBytes(r, 8);
    EXPECT_EQ(b[0] | b[1] << 8, 3000);
    EXPECT_EQ(b[4] | b[5] << 8, 6000);
  }
  EXPECT_EQ(r.size(), 0);
}

TEST(Ring, LongTrafficMatchesAQueue) {
  // Writes and reads of pseudo-random lengths through storage of odd and even size,
  // against a plain queue: every byte read, every count waiting.
  uint32_t s = 3;
  auto next = [&] { return s = s * 1103515245 + 12345, s >> 16; };
  for (int64_t max : {7, 10, 64, 801}) {
    ring r(max);
    std::deque<float> q;
    int k = 0;
    for (int step = 0; step < 400; step++) {
      std::vector<float> v(next() % 40);
      for (float& x : v) x = static_cast<float>(k++ % 200 - 100) / 101.0f;
      r.write(v);
      q.insert(q.end(), v.begin(), v.end());
      if (q.size() > static_cast<size_t>(max)) q.erase(q.begin(), q.begin() + ((q.size() - max) & ~size_t{1}));
      const size_t n = next() % 70;
      std::vector<uint8_t> want(n, 0xEE);
      for (size_t f = 0; f < n / 4; f++) {
        float l = 0, rt = 0;
        if (q.size() >= 2) l = q[0], rt = q[1], q.pop_front(), q.pop_front();
        for (int c = 0; c < 2; c++) {
          const uint16_t v16 = static_cast<uint16_t>(present::PCM16(c == 0 ? l : rt));
          want[4 * f + 2 * c] = static_cast<uint8_t>(v16 & 0xFF);
          want[4 * f + 2 * c + 1] = static_cast<uint8_t>(v16 >> 8);
        }
      }
      ASSERT_EQ(readBytes(r, n), want) << "max " << max << " step " << step;
      ASSERT_EQ(r.size(), static_cast<int64_t>(q.size())) << "max " << max << " step " << step;
    }
  }
}

TEST(Ring, OddValueWaitsAsSilence) {
  ring r(100);
  r.write(std::vector<float>{1.0f, 1.0f, 0.5f});
  auto b = readBytes(r, 8);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x30, 0x75, 0x30, 0x75, 0, 0, 0, 0}));
  EXPECT_EQ(r.size(), 1);
  r.write(std::vector<float>{0.5f});
  EXPECT_EQ(readBytes(r, 4), (std::vector<uint8_t>{0x98, 0x3A, 0x98, 0x3A}));
}

// Values numbered from 0 so that what survives a drop can be read back by index.
std::vector<float> numbered(int from, int n) {
  std::vector<float> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), static_cast<float>(from));
  return v;
}

int64_t firstValue(ring& r) {
  // 1/30000 per step so the 16-bit result is the value's number.
  uint8_t b[4];
  r.Read(b, 4);
  return static_cast<int16_t>(b[0] | b[1] << 8);
}

TEST(Ring, OverrunKeepsTheNewestInEvenSteps) {
  const float unit = 1.0f / 30000.0f;
  auto scaled = [&](std::vector<float> v) {
    for (float& x : v) x = x * unit + unit / 4;  // away from the truncation edge
    return v;
  };
  {
    ring r(24000);
    r.write(scaled(numbered(0, 30000)));
    EXPECT_EQ(r.size(), 24000);
    EXPECT_EQ(firstValue(r), 6000);
  }
  {
    ring r(24000);
    r.write(scaled(numbered(0, 24000)));
    r.write(scaled(numbered(24000, 2)));
    EXPECT_EQ(r.size(), 24000);
    EXPECT_EQ(firstValue(r), 2);
  }
  {
    // Odd overflow: 3 too many drop 2, one extra stays and the pairs stay aligned.
    ring r(10);
    r.write(scaled(numbered(0, 13)));
    EXPECT_EQ(r.size(), 11);
    EXPECT_EQ(firstValue(r), 2);
  }
  {
    // An odd value waiting, then a burst far beyond the capacity.
    ring r(10);
    r.write(scaled(numbered(0, 1)));
    r.write(scaled(numbered(1, 20)));
    EXPECT_EQ(r.size(), 11);
    EXPECT_EQ(firstValue(r), 10);
  }
}

}  // namespace
}  // namespace zandik::cabinet
