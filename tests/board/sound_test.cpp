#include "board/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/board.h"

namespace zandik::board {
namespace {

// A board on an empty ROM set whose sound path the tests drive directly.
class SoundPath : public ::testing::Test {
 protected:
  void SetUp() override { b = New(roms); }

  // Sets amplitude registers R8-R10 of both chips; with the mixer left at FFh (tones
  // and noise off) each channel then holds its level constantly.
  void level(uint8_t amp) {
    for (auto& chip : b->AY) {
      for (uint8_t r = 8; r <= 10; ++r) {
        chip.Address(r);
        chip.Write(amp);
      }
    }
  }

  void ticks(int n) {
    b->snd.pending += 8 * static_cast<int64_t>(n);
    b->sync();
  }

  // Runs the sound path until it has produced `pairs` more stereo pairs; returns the
  // left values.
  std::vector<float> samples(size_t pairs) {
    std::vector<float> got;
    std::vector<float> buf;
    while (got.size() < pairs) {
      ticks(1);
      b->DrainSamples(buf);
      for (size_t i = 0; i < buf.size(); i += 2) {
        EXPECT_EQ(buf[i], buf[i + 1]);
        got.push_back(buf[i]);
      }
    }
    return got;
  }

  assets::ROMs roms;
  std::unique_ptr<Board> b;
};

TEST_F(SoundPath, RateAndCoefficients) {
  EXPECT_EQ(b->snd.rate, 48000.0);
  EXPECT_EQ(b->snd.perSamp, 4.660864583333334);
  b->SetRate(48484);
  EXPECT_EQ(b->snd.rate, 48484.0);
  EXPECT_EQ(b->snd.perSamp, 4.614336688392047);
  EXPECT_EQ(b->snd.alpha[0], 1.0);
  EXPECT_EQ(b->snd.alpha[1], 0.07493428794243834);
  EXPECT_EQ(b->snd.alpha[2], 0.2749256982709305);
  EXPECT_EQ(b->snd.alpha[3], 0.06256893483353035);
  EXPECT_EQ(soundPerLine, 111.86075000000001);
  // The cabinet's rates for the usual devices.
  EXPECT_EQ(static_cast<int>(48000 * 60.60606060606061 / 60.0), 48484);
  EXPECT_EQ(static_cast<int>(44100 * 60.60606060606061 / 60.0), 44545);

  // A meaningless rate is refused rather than making the high-pass unstable.
  b->SetRate(0);
  b->SetRate(-5);
  EXPECT_EQ(b->snd.rate, 48484.0);
}

TEST_F(SoundPath, SetRateKeepsFilterState) {
  level(0x0F);
  ticks(20);
  const auto lp = b->snd.lp;
  const auto hp = b->snd.hpY;
  const auto acc = b->snd.tickAcc;
  const auto queued = b->snd.out.size();
  b->SetRate(44545);
  EXPECT_EQ(b->snd.lp, lp);
  EXPECT_EQ(b->snd.hpY, hp);
  EXPECT_EQ(b->snd.tickAcc, acc);
  EXPECT_EQ(b->snd.out.size(), queued);
}

TEST_F(SoundPath, FilterSelectionPerChannel) {
  level(0x0F);
  b->Filter = 0;
  ticks(1);
  for (double v : b->snd.lp) EXPECT_EQ(v, 1.0);  // unfiltered: the chip level itself

  // Each channel's two bits pick its coefficient; one tick from 0 toward 1.0 leaves
  // exactly alpha in the filter.
  struct Case {
    uint16_t filter;
    std::array<unsigned, 6> sel;  // chip 0 A, B, C, chip 1 A, B, C
  };
  const Case cases[] = {
      {0xFFF, {3, 3, 3, 3, 3, 3}},
      {0x040, {1, 0, 0, 0, 0, 0}},
      {0x200, {0, 2, 0, 0, 0, 0}},
      {0xC00, {0, 0, 3, 0, 0, 0}},
      {0x001, {0, 0, 0, 1, 0, 0}},
      {0x008, {0, 0, 0, 0, 2, 0}},
      {0x010, {0, 0, 0, 0, 0, 1}},
      {0x6E4, {3, 2, 1, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    b->snd.lp = {};
    b->Filter = c.filter;
    ticks(1);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(b->snd.lp[i], b->snd.alpha[c.sel[i]]) << std::hex << c.filter << " ch " << i;
    }
  }
}

TEST_F(SoundPath, FullLevelClampsThenDecays) {
  level(0x0F);
  const double k = std::exp(-62.83185307179586 / b->snd.rate);
  const auto got = samples(1200);
  // x = 6 x 1.0 x 0.6 = 3.6 from the first sample on; the high-pass output then
  // shrinks by k per sample and leaves the clamp once it falls below 1.
  const size_t leave = static_cast<size_t>(std::ceil(std::log(1 / 3.6) / std::log(k)));
  for (size_t i = 0; i < got.size(); ++i) {
    const double y = 3.6 * std::pow(k, static_cast<double>(i));
    if (i < leave) {
      ASSERT_EQ(got[i], 1.0f) << i;
    } else {
      ASSERT_NEAR(got[i], y, 1e-6) << i;
      ASSERT_LT(got[i], 1.0f);
    }
  }
  EXPECT_GT(leave, 900u);
  EXPECT_LT(leave, 1200u);
}

TEST_F(SoundPath, MuteSilencesButFiltersRun) {
  auto twinROMs = std::make_unique<assets::ROMs>();
  auto twin = New(*twinROMs);
  for (auto* x : {b.get(), twin.get()}) {
    for (auto& chip : x->AY) {
      chip.Address(7);
      chip.Write(0x3E);  // channel A tone on
      chip.Address(0);
      chip.Write(3);
      chip.Address(8);
      chip.Write(0x0C);
    }
    x->Filter = 0x9C3;
  }
  b->Mute = true;
  std::vector<float> a, t, buf;
  size_t unmutedAt = 0;
  for (int i = 0; i < 2000; ++i) {
    if (i == 1000) {
      b->Mute = false;
      unmutedAt = a.size();
    }
    b->snd.pending += 8;
    twin->snd.pending += 8;
    b->DrainSamples(buf);
    for (size_t j = 0; j < buf.size(); j += 2) a.push_back(buf[j]);
    twin->DrainSamples(buf);
    for (size_t j = 0; j < buf.size(); j += 2) t.push_back(buf[j]);
  }
  ASSERT_EQ(a.size(), t.size());
  ASSERT_GT(unmutedAt, 100u);
  bool heard = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i < unmutedAt) {
      ASSERT_EQ(a[i], 0.0f) << i;
      heard |= t[i] != 0.0f;
    } else {
      // The filters ran on while muted: the output is exactly the unmuted twin's.
      ASSERT_EQ(a[i], t[i]) << i;
    }
  }
  EXPECT_TRUE(heard);
}

TEST_F(SoundPath, DrainEmptiesAndReleasesLargeBuffers) {
  level(0x0F);
  ticks(100);
  auto first = b->DrainSamples();
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(b->DrainSamples().empty());
  EXPECT_LT(b->snd.pending, 8);

  // Storage of an ordinary frame stays for the next; a backlog's does not.
  ticks(4000);
  const auto small = b->DrainSamples();
  EXPECT_GT(small.size(), 1000u);
  EXPECT_GT(b->snd.out.capacity(), 0u);
  ticks(200000);
  EXPECT_GT(b->snd.out.capacity(), keepCapacity);
  const auto big = b->DrainSamples();
  EXPECT_GT(big.size(), keepCapacity);
  EXPECT_EQ(b->snd.out.capacity(), 0u);
  EXPECT_TRUE(b->snd.out.empty());
}

// Silence after sound must not leave the filters on subnormal values, which would
// slow every later tick many times over.
TEST_F(SoundPath, SilenceDecaysToZeroNotSubnormal) {
  level(0x0F);
  b->Filter = 0xFFF;
  ticks(100);
  level(0x00);
  auto subnormal = [](double v) { return std::fpclassify(v) == FP_SUBNORMAL; };
  for (int i = 0; i < 1000; ++i) {
    ticks(32);
    for (double l : b->snd.lp) ASSERT_FALSE(subnormal(l)) << i;
    ASSERT_FALSE(subnormal(b->snd.sum));
  }
  for (double l : b->snd.lp) EXPECT_EQ(l, 0.0);

  b->snd.hpY = 1e-310;
  ticks(32);
  EXPECT_FALSE(subnormal(b->snd.hpY));
  EXPECT_EQ(b->DrainSamples().back(), 0.0f);
}

TEST_F(SoundPath, ChipWritesSyncFirst) {
  // A chip data write first runs the chips up to the writing instruction; an
  // address-latch or filter write does not.
  soundBus bus(*b);
  b->snd.pending = 8 * 10 + 5;
  bus.Write(0x5000, 8);
  bus.Write(0x8FFF, 0);
  EXPECT_EQ(b->snd.pending, 85);
  bus.Write(0x4000, 0x0F);
  EXPECT_EQ(b->snd.pending, 5);
  EXPECT_EQ(b->snd.lp[0], 0.0);  // the ticks before the write saw the old level
  b->snd.pending += 8;
  b->sync();
  EXPECT_EQ(b->snd.lp[0], b->snd.alpha[3]);
}

}  // namespace
}  // namespace zandik::board
