#include "ay8910/ay8910.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace zandik::ay8910 {
namespace {

void Set(Chip& c, uint8_t reg, uint8_t value) {
  c.Address(reg);
  c.Write(value);
}

uint8_t Get(Chip& c, uint8_t reg) {
  c.Address(reg);
  return c.Read();
}

// The level table as the chip's datasheet-derived values, kept apart from the code's copy.
constexpr double kLevel[16] = {0.0,    0.0137, 0.0205, 0.0291, 0.0423, 0.0618, 0.0847, 0.1369,
                               0.1691, 0.2647, 0.3527, 0.4499, 0.5704, 0.6873, 0.8482, 1.0};

TEST(Chip, NewChipDisablesEverythingAndIsSilent) {
  Chip c = New();
  EXPECT_EQ(c.Reg[7], 0xFF);
  EXPECT_EQ(c.lfsr, 1u);
  EXPECT_FALSE(c.envOn);
  for (int i = 0; i < 100; ++i) c.Tick();
  EXPECT_EQ(c.Output(), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

// ---- Registers and ports -------------------------------------------------------------

TEST(Registers, ReadMasksAndWholeByteStorage) {
  constexpr uint8_t mask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  for (uint8_t value : {uint8_t{0xFF}, uint8_t{0xA5}, uint8_t{0x00}}) {
    Chip c = New();
    for (uint8_t r = 0; r < 16; ++r) Set(c, r, value);
    // No callbacks are installed, so the port registers read back their latch whatever R7 says.
    for (uint8_t r = 0; r < 16; ++r) {
      SCOPED_TRACE(testing::Message() << "R" << int(r) << " value " << int(value));
      EXPECT_EQ(c.Reg[r], value);
      EXPECT_EQ(Get(c, r), value & mask[r]);
    }
  }
}

TEST(Registers, AddressIgnoresHighNibble) {
  Chip c = New();
  int calls = 0;
  c.PortARead = [&] {
    ++calls;
    return uint8_t{0x5A};
  };
  Set(c, 7, 0xBF);
  c.Address(0x1E);
  EXPECT_EQ(c.Addr(), 14);
  EXPECT_EQ(c.Read(), 0x5A);
  EXPECT_EQ(calls, 1);
  c.Address(0xF1);
  c.Write(0xFF);
  EXPECT_EQ(c.Reg[1], 0xFF);
  EXPECT_EQ(c.Read(), 0x0F);
}

TEST(Ports, DirectionDecidesBetweenCallbackAndLatch) {
  struct Case {
    uint8_t r7;
    uint8_t reg;
    bool installed;
    uint8_t want;
  };
  // Port A callback gives 0x5A, port B's 0xC3; R14 was written 0x11 and R15 0x22.
  const Case cases[] = {
      {0xFF, 14, true, 0x11},  {0xFF, 15, true, 0x22},  // both outputs after New
      {0xBF, 14, true, 0x5A},  {0xBF, 15, true, 0x22},  // A input, B output
      {0x7F, 14, true, 0x11},  {0x7F, 15, true, 0xC3},  // A output, B input
      {0x3F, 14, true, 0x5A},  {0x3F, 15, true, 0xC3},  // both inputs
      {0x3F, 14, false, 0x11}, {0x3F, 15, false, 0x22}, // inputs with no callback
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "R7 " << int(k.r7) << " R" << int(k.reg));
    Chip c = New();
    if (k.installed) {
      c.PortARead = [] { return uint8_t{0x5A}; };
      c.PortBRead = [] { return uint8_t{0xC3}; };
    }
    Set(c, 14, 0x11);
    Set(c, 15, 0x22);
    Set(c, 7, k.r7);
    EXPECT_EQ(Get(c, k.reg), k.want);
  }
}

TEST(Ports, PortBWriteSeesEveryR15WriteWhateverTheDirection) {
  Chip c = New();
  std::vector<uint8_t> seen;
  c.PortBWrite = [&](uint8_t v) { seen.push_back(v); };
  Set(c, 15, 0x01);  // output
  Set(c, 7, 0x7F);
  Set(c, 15, 0x02);  // input
  Set(c, 15, 0x02);
  Set(c, 14, 0x03);  // port A has no write callback
  Set(c, 7, 0x3F);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x01, 0x02, 0x02}));

  Chip bare = New();  // no callbacks at all: writes and reads still work
  Set(bare, 7, 0x3F);
  Set(bare, 15, 0x44);
  EXPECT_EQ(Get(bare, 15), 0x44);
  EXPECT_EQ(Get(bare, 14), 0x00);
}

// ---- Tone ----------------------------------------------------------------------------

// Ticks at which channel ch's square wave changes, over the given number of ticks,
// watched through Output with only that tone enabled at full amplitude.
std::vector<int> Toggles(Chip& c, int ch, int ticks) {
  std::vector<int> at;
  double last = c.Output()[ch];
  for (int t = 1; t <= ticks; ++t) {
    c.Tick();
    const double now = c.Output()[ch];
    if (now != last) at.push_back(t);
    last = now;
  }
  return at;
}

TEST(Tone, SquareWaveTogglesEveryPeriodTicks) {
  struct Case {
    int ch;
    uint8_t lo, hi;
    int period;
  };
  const Case cases[] = {
      {0, 0x00, 0x00, 1},     // 0 counts as 1
      {1, 0x00, 0xF0, 1},     // high nibble of the coarse register is not part of the period
      {2, 0x01, 0x00, 1},     {0, 0x02, 0x00, 2}, {1, 0x05, 0x00, 5},
      {2, 0x23, 0x01, 0x123}, {0, 0xFF, 0xFF, 0xFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << k.ch << " period " << k.period);
    Chip c = New();
    Set(c, 7, static_cast<uint8_t>(0xFF & ~(1 << k.ch)));
    Set(c, static_cast<uint8_t>(8 + k.ch), 0x0F);
    Set(c, static_cast<uint8_t>(2 * k.ch), k.lo);
    Set(c, static_cast<uint8_t>(2 * k.ch + 1), k.hi);
    EXPECT_EQ(c.Output()[k.ch], 0.0);  // the wave starts low
    const std::vector<int> at = Toggles(c, k.ch, 4 * k.period);
    EXPECT_EQ(at, (std::vector<int>{k.period, 2 * k.period, 3 * k.period, 4 * k.period}));
  }
}

TEST(Tone, LoweringPeriodBelowCounterTogglesOnNextTick) {
  Chip c = New();
  Set(c, 7, 0xFE);
  Set(c, 8, 0x0F);
  Set(c, 0, 100);
  for (int t = 0; t < 50; ++t) c.Tick();
  EXPECT_EQ(c.tone[0], 50);
  Set(c, 0, 10);
  EXPECT_EQ(Toggles(c, 0, 30), (std::vector<int>{1, 11, 21}));
}

TEST(Tone, ZeroPeriodSilentMutesOnlyAnEnabledZeroPeriodTone) {
  struct Case {
    uint8_t r7, lo, hi;
    bool silent;
  };
  const Case cases[] = {
      {0xFE, 0x00, 0x00, true},   // tone enabled, period 0
      {0xFE, 0x00, 0xF0, true},   // high nibble ignored: still period 0
      {0xFE, 0x01, 0x00, false},  // period 1 plays
      {0xFE, 0x00, 0x01, false},  // period 256 plays: both registers count
      {0xFF, 0x00, 0x00, false},  // tone disabled: fixed level shows
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "R7 " << int(k.r7) << " R0 " << int(k.lo) << " R1 " << int(k.hi));
    Chip c = New();
    c.ZeroPeriodSilent = true;
    Set(c, 7, k.r7);
    Set(c, 8, 0x0F);
    Set(c, 0, k.lo);
    Set(c, 1, k.hi);
    bool heard = false;
    for (int t = 0; t < 2 * 256 + 8; ++t) {  // long enough for a period of 256 to rise
      c.Tick();
      heard |= c.Output()[0] != 0.0;
    }
    EXPECT_EQ(heard, !k.silent);
  }
}

// ---- Noise ---------------------------------------------------------------------------

TEST(Noise, ShiftRegisterStepsEveryTwiceNTicks) {
  struct Case {
    uint8_t r6;
    int step;
  };
  const Case cases[] = {{0, 2}, {1, 2}, {5, 10}, {0xE5, 10}, {31, 62}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "R6 " << int(k.r6));
    Chip c = New();
    Set(c, 6, k.r6);
    std::vector<int> at;
    uint32_t last = c.lfsr;
    for (int t = 1; t <= 3 * k.step; ++t) {
      c.Tick();
      if (c.lfsr != last) at.push_back(t);
      last = c.lfsr;
    }
    EXPECT_EQ(at, (std::vector<int>{k.step, 2 * k.step, 3 * k.step}));
  }
}

TEST(Noise, SequenceFromSeedAndMaximalLength) {
  Chip c = New();
  Set(c, 6, 1);
  auto step = [&] {
    c.Tick();
    c.Tick();
  };
  const uint32_t first[] = {0x10000, 0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x400,
                            0x200,   0x100,  0x80,   0x40,   0x20,   0x10,  0x8,
                            0x10004, 0x8002, 0x4001, 0x12000, 0x9000, 0x4800};
  for (size_t i = 0; i < std::size(first); ++i) {
    step();
    EXPECT_EQ(c.lfsr, first[i]) << "step " << i + 1;
    EXPECT_EQ(c.noise, (first[i] & 1) != 0) << "step " << i + 1;
  }
  // Taps 0 and 3 of a 17-bit register give the longest sequence, 2^17 - 1 values.
  int steps = static_cast<int>(std::size(first));
  do {
    step();
    ++steps;
    ASSERT_LT(c.lfsr, 1u << 17);
    ASSERT_NE(c.lfsr, 0u);
  } while (c.lfsr != 1 && steps <= (1 << 17));
  EXPECT_EQ(steps, (1 << 17) - 1);
}

// ---- Envelope ------------------------------------------------------------------------

enum class After { Hold0, Hold15, Repeat, Alternate };

// Expected level at step k after a write of R13, from the shape's first ramp direction
// and what follows it.
int ShapeLevel(bool up, After after, int k) {
  const int ramp = k / 16, p = k % 16;
  auto ramp_level = [&](bool rising) { return rising ? p : 15 - p; };
  if (ramp == 0) return ramp_level(up);
  switch (after) {
    case After::Hold0: return 0;
    case After::Hold15: return 15;
    case After::Repeat: return ramp_level(up);
    case After::Alternate: return ramp_level(ramp % 2 == 0 ? up : !up);
  }
  return -1;
}

TEST(Envelope, EveryShapeStepByStep) {
  struct Shape {
    uint8_t r13;
    bool up;
    After after;
  };
  const Shape shapes[] = {
      {0x00, false, After::Hold0},    {0x01, false, After::Hold0},  {0x02, false, After::Hold0},
      {0x03, false, After::Hold0},    {0x04, true, After::Hold0},   {0x05, true, After::Hold0},
      {0x06, true, After::Hold0},     {0x07, true, After::Hold0},   {0x08, false, After::Repeat},
      {0x09, false, After::Hold0},    {0x0A, false, After::Alternate}, {0x0B, false, After::Hold15},
      {0x0C, true, After::Repeat},    {0x0D, true, After::Hold15},  {0x0E, true, After::Alternate},
      {0x0F, true, After::Hold0},
  };
  constexpr int E = 3, stepTicks = 2 * E, steps = 4 * 16;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << "R13 " << int(s.r13));
    Chip c = New();
    Set(c, 11, E);
    Set(c, 12, 0);
    Set(c, 8, 0x10);  // channel A follows the envelope; R7 = 0xFF shows the level steadily
    Set(c, 13, s.r13);
    for (int t = 0; t <= steps * stepTicks; ++t) {
      const int want = ShapeLevel(s.up, s.after, t / stepTicks);
      if (c.envLevel() != want) {
        ADD_FAILURE() << "tick " << t << " (step " << t / stepTicks << "): level " << int(c.envLevel())
                      << ", want " << want;
        break;
      }
      ASSERT_EQ(c.Output()[0], kLevel[want]);
      c.Tick();
    }
  }
}

// Shapes 0 to 7 have no continue bit: one ramp in the attack bit's direction, then level
// 0 for as long as the shape runs, whatever the period. Channel A follows the envelope
// with tone and noise shut out, so its output is the envelope level itself. The tail is
// watched for several ramp lengths, tick by tick (but for the longest period, whose
// four ramps are eight million ticks), in bulk (Advance) and through a stretch as the
// board's sound path runs it; a new period written in the tail starts nothing again.
TEST(Envelope, ShapesWithoutContinueRampOnceThenStaySilent) {
  constexpr int64_t tailRamps = 3;
  const uint16_t periods[] = {0, 1, 2, 7, 0x0FFF, 0xFFFF};
  for (uint8_t r13 = 0x00; r13 <= 0x07; ++r13) {
    const bool up = (r13 & 0x04) != 0;
    for (const uint16_t period : periods) {
      SCOPED_TRACE(testing::Message() << "R13 " << int(r13) << ", period " << period);
      const int64_t step = 2 * std::max<int64_t>(period, 1), ramp = 16 * step, end = (1 + tailRamps) * ramp;
      // The level t ticks after the shape was written.
      auto want = [&](int64_t t) {
        const int64_t k = t / step;
        return static_cast<int>(k >= 16 ? 0 : up ? k : 15 - k);
      };
      Chip start = New();
      Set(start, 11, static_cast<uint8_t>(period & 0xFF));
      Set(start, 12, static_cast<uint8_t>(period >> 8));
      Set(start, 8, 0x10);
      Set(start, 13, r13);

      if (period != 0xFFFF) {
        Chip ticked = start;
        for (int64_t t = 0; t <= end; ++t) {
          if (ticked.Output()[0] != kLevel[want(t)]) {
            ADD_FAILURE() << "ticked: tick " << t << " (step " << t / step << "): level " << int(ticked.envLevel())
                          << ", want " << want(t);
            break;
          }
          ticked.Tick();
        }
        Set(ticked, 11, 0);
        Set(ticked, 12, 0);
        for (int t = 0; t < tailRamps * 16 * 2 && ticked.Output()[0] == 0.0; ++t) ticked.Tick();
        EXPECT_EQ(ticked.Output()[0], 0.0) << "after period 0 was written in the tail";
      }

      // In bulk, to either side of every step's end.
      Chip jumped = start;
      int64_t at = 0;
      auto jumpTo = [&](int64_t t) {
        jumped.Advance(static_cast<uint32_t>(t - at));
        at = t;
        if (jumped.Output()[0] == kLevel[want(t)]) return true;
        ADD_FAILURE() << "advanced: tick " << t << ": level " << int(jumped.envLevel()) << ", want " << want(t);
        return false;
      };
      for (int64_t t = step; t <= end && jumpTo(t - 1) && jumpTo(t); t += step) {
      }

      // Through a stretch: skips as long as it allows, up to each step's end, and ticks.
      Chip stretched = start;
      Stretch st(stretched);
      auto shows = [&](int64_t t) {
        if (st.Levels()[0] == kLevel[want(t)]) return true;
        ADD_FAILURE() << "stretch: tick " << t << ": level " << st.Levels()[0] << ", want " << want(t);
        return false;
      };
      for (int64_t t = 0; shows(t) && t < end;) {
        const int64_t skip = std::min({int64_t{st.Quiet()}, step - 1 - t % step, end - t});
        st.Skip(static_cast<uint32_t>(skip));
        t += skip;
        if (!shows(t) || t == end) break;
        st.Tick();
        ++t;
      }
      st.Finish();
    }
  }
}

TEST(Envelope, StepLengthIsTwicePeriodEvenBeyondSixteenBits) {
  struct Case {
    uint8_t lo, hi;
    int stepTicks;
  };
  const Case cases[] = {{0x00, 0x00, 2}, {0x01, 0x00, 2}, {0x00, 0x01, 512}, {0xFF, 0xFF, 131070}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "period " << (k.lo | k.hi << 8));
    Chip c = New();
    Set(c, 11, k.lo);
    Set(c, 12, k.hi);
    Set(c, 13, 0x0D);
    for (int t = 1; t < k.stepTicks; ++t) c.Tick();
    EXPECT_EQ(c.envLevel(), 0);
    c.Tick();
    EXPECT_EQ(c.envLevel(), 1);
    for (int t = 1; t < k.stepTicks; ++t) c.Tick();
    EXPECT_EQ(c.envLevel(), 1);
    c.Tick();
    EXPECT_EQ(c.envLevel(), 2);
  }
}

TEST(Envelope, WritingShapeMidRampRestartsIt) {
  Chip c = New();
  Set(c, 11, 4);  // 8 ticks a step
  Set(c, 13, 0x0C);
  for (int t = 0; t < 7 * 8 + 5; ++t) c.Tick();
  EXPECT_EQ(c.envLevel(), 7);

  Set(c, 13, 0x0C);  // the same shape again still restarts, counter included
  EXPECT_EQ(c.envLevel(), 0);
  for (int t = 0; t < 7; ++t) c.Tick();
  EXPECT_EQ(c.envLevel(), 0);
  c.Tick();
  EXPECT_EQ(c.envLevel(), 1);

  for (int t = 0; t < 3; ++t) c.Tick();
  Set(c, 13, 0x08);  // now downward
  EXPECT_EQ(c.envLevel(), 15);
  for (int t = 0; t < 8; ++t) c.Tick();
  EXPECT_EQ(c.envLevel(), 14);

  // A held envelope starts over too.
  Set(c, 11, 0);
  Set(c, 13, 0x0D);
  for (int t = 0; t < 40; ++t) c.Tick();
  EXPECT_TRUE(c.envHold);
  EXPECT_EQ(c.envLevel(), 15);
  Set(c, 13, 0x0D);
  EXPECT_FALSE(c.envHold);
  EXPECT_EQ(c.envLevel(), 0);
}

TEST(Envelope, SilentUntilShapeIsFirstWritten) {
  Chip c = New();
  Set(c, 8, 0x10);
  Set(c, 9, 0x10);
  Set(c, 10, 0x1F);  // bit 4 wins over the fixed level
  Set(c, 11, 0);
  Set(c, 12, 0);
  for (int t = 0; t < 1000; ++t) {
    c.Tick();
    ASSERT_EQ(c.Output(), (std::array<double, 3>{0.0, 0.0, 0.0})) << "tick " << t;
  }
  EXPECT_EQ(c.envC, 0u);
  Set(c, 13, 0x0B);  // starts at the top of a falling ramp
  EXPECT_EQ(c.Output(), (std::array<double, 3>{1.0, 1.0, 1.0}));
}

// ---- Mixer ---------------------------------------------------------------------------

TEST(Mixer, ToneAndNoiseGateEachChannel) {
  struct Case {
    bool toneOff, noiseOff, out, noise, open;
  };
  const Case cases[] = {
      // both enabled: both must be high
      {false, false, false, false, false}, {false, false, true, false, false},
      {false, false, false, true, false},  {false, false, true, true, true},
      // tone only
      {false, true, false, false, false},  {false, true, false, true, false},
      {false, true, true, false, true},    {false, true, true, true, true},
      // noise only
      {true, false, false, false, false},  {true, false, true, false, false},
      {true, false, false, true, true},    {true, false, true, true, true},
      // neither: the fixed level whatever the generators do
      {true, true, false, false, true},    {true, true, true, false, true},
      {true, true, false, true, true},     {true, true, true, true, true},
  };
  for (int ch = 0; ch < 3; ++ch) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << "channel " << ch << " toneOff " << k.toneOff << " noiseOff "
                                      << k.noiseOff << " out " << k.out << " noise " << k.noise);
      Chip c = New();
      // The other channels get the opposite settings, so a channel reading its
      // neighbour's bits shows up.
      uint8_t r7 = 0xC0;
      for (int o = 0; o < 3; ++o) {
        const bool mine = o == ch;
        if (mine ? k.toneOff : !k.toneOff) r7 |= static_cast<uint8_t>(1 << o);
        if (mine ? k.noiseOff : !k.noiseOff) r7 |= static_cast<uint8_t>(8 << o);
        c.out[o] = mine ? k.out : !k.out;
        Set(c, static_cast<uint8_t>(8 + o), 9);
      }
      Set(c, 7, r7);
      c.noise = k.noise;
      EXPECT_EQ(c.Output()[ch], k.open ? kLevel[9] : 0.0);
    }
  }
}

TEST(Mixer, BothDisabledOutputsFixedLevel) {
  Chip c = New();
  for (int level = 0; level < 16; ++level) {
    // Bits 5 to 7 of the amplitude register are not part of it.
    Set(c, 8, static_cast<uint8_t>(0xE0 | level));
    Set(c, 9, static_cast<uint8_t>(level));
    Set(c, 10, static_cast<uint8_t>(15 - level));
    for (int t = 0; t < 3; ++t) {
      c.Tick();
      EXPECT_EQ(c.Output(), (std::array<double, 3>{kLevel[level], kLevel[level], kLevel[15 - level]}))
          << "level " << level;
    }
  }
}

TEST(Chip, ReadAndOutputChangeNothing) {
  Chip c = New();
  int reads = 0;
  c.PortARead = [&] { return static_cast<uint8_t>(++reads); };
  Set(c, 7, 0x30);
  Set(c, 13, 0x0E);
  for (int t = 0; t < 37; ++t) c.Tick();
  const Chip before = c;
  for (uint8_t r = 0; r < 16; ++r) Get(c, r);
  c.Output();
  EXPECT_EQ(c.Reg, before.Reg);
  EXPECT_EQ(c.tone, before.tone);
  EXPECT_EQ(c.out, before.out);
  EXPECT_EQ(c.noiseC, before.noiseC);
  EXPECT_EQ(c.lfsr, before.lfsr);
  EXPECT_EQ(c.envC, before.envC);
  EXPECT_EQ(c.envPos, before.envPos);
  EXPECT_EQ(c.envAtt, before.envAtt);
  EXPECT_EQ(reads, 1);
}

// ---- Moving on in one go -------------------------------------------------------------

// Everything a tick can change, as one comparable value.
auto TickState(const Chip& c) {
  return std::make_tuple(c.tone, c.out, c.noiseC, c.lfsr, c.noise, c.envC, c.envPos, c.envHold,
                         c.envAtt, c.envOn);
}

// Chips in the corners that bulk stepping gets wrong first (a counter already past a
// lowered period, counters about to wrap, zero periods, holding and repeating
// envelopes, an envelope never started), then states drawn from a fixed sequence.
std::vector<Chip> AwkwardChips() {
  std::vector<Chip> chips;
  auto make = [&](std::initializer_list<std::pair<uint8_t, uint8_t>> regs, auto&& adjust) {
    Chip c = New();
    for (auto [r, v] : regs) Set(c, r, v);
    adjust(c);
    chips.push_back(c);
  };
  auto none = [](Chip&) {};
  make({{0, 5}, {2, 0}, {4, 0xFF}, {5, 0x0F}, {6, 0}, {7, 0x30}, {8, 15}, {9, 7}, {10, 1}}, none);
  make({{0, 3}, {7, 0x38}, {8, 15}}, [](Chip& c) { c.tone[0] = 40; });
  make({{0, 3}, {7, 0x00}, {6, 31}, {8, 15}, {9, 15}, {10, 15}},
       [](Chip& c) { c.tone = {65535, 65534, 4095}, c.noiseC = 65535; });
  make({{6, 1}, {7, 0x07}, {8, 0x0F}, {11, 0}, {12, 0}, {13, 0x0A}, {9, 0x10}}, none);
  make({{11, 3}, {13, 0x0D}, {8, 0x10}, {7, 0x3E}}, none);
  make({{11, 1}, {13, 0x09}, {8, 0x10}, {7, 0x3E}}, [](Chip& c) { c.envC = 0xFFFFFFFF; });
  make({{11, 0xFF}, {12, 0xFF}, {13, 0x0E}, {8, 0x10}, {9, 0x1F}, {7, 0x36}}, none);
  make({{0, 2}, {8, 0}, {9, 0}, {10, 0}, {7, 0x00}}, none);  // every channel at level 0

  uint32_t seed = 0x2545F491;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (int k = 0; k < 120; ++k) {
    Chip c = New();
    for (uint8_t r = 0; r < 14; ++r) {
      uint8_t v = static_cast<uint8_t>(next());
      if (r == 1 || r == 3 || r == 5 || r == 12) v &= (next() & 1) ? 0x00 : 0x0F;  // mostly short
      if (r == 11 && (next() & 1)) v &= 0x07;
      if (r == 13 && (next() & 3) == 0) continue;                                  // never started
      Set(c, r, v);
    }
    for (auto& t : c.tone) t = static_cast<uint16_t>(next() % 300);
    c.noiseC = static_cast<uint16_t>(next() % 70);
    c.envC = next() % 600;
    chips.push_back(c);
  }
  return chips;
}

TEST(Advance, MatchesThatManyTicks) {
  const std::vector<Chip> chips = AwkwardChips();
  for (size_t i = 0; i < chips.size(); ++i) {
    for (uint32_t ticks : {0u, 1u, 2u, 3u, 7u, 31u, 62u, 100u, 777u, 9000u, 300000u}) {
      Chip stepped = chips[i], jumped = chips[i];
      for (uint32_t t = 0; t < ticks; ++t) stepped.Tick();
      jumped.Advance(ticks);
      EXPECT_EQ(TickState(jumped), TickState(stepped)) << "chip " << i << ", " << ticks << " ticks";
    }
  }
}

// Over the ticks Steady promises, Output does not change; and it promises something
// wherever nothing that is heard moves, so that bulk stepping pays.
TEST(Advance, SteadyTicksKeepTheOutput) {
  std::vector<Chip> chips = AwkwardChips();
  size_t promised = 0;
  for (size_t i = 0; i < chips.size(); ++i) {
    Chip& c = chips[i];
    for (int round = 0; round < 40; ++round) {
      const auto before = c.Output();
      const uint32_t steady = std::min<uint32_t>(c.Steady(), 5000);
      promised += steady;
      for (uint32_t t = 0; t < steady; ++t) {
        c.Tick();
        ASSERT_EQ(c.Output(), before) << "chip " << i << ", tick " << t << " of " << steady;
      }
      c.Tick();
    }
  }
  EXPECT_GT(promised, chips.size() * 40);
  Chip quiet = New();  // everything off
  EXPECT_EQ(quiet.Steady(), UINT32_MAX);
}

// A stretch, whatever the mix of skips, single ticks and register writes, shows after
// each of them the levels that ticking the chip shows, keeps the channels it calls
// unheard at 0.0, and leaves the chip as ticking does. A write it refuses goes to the
// chip between two stretches.
TEST(Stretch, MatchesTickingWhateverTheSteps) {
  const std::vector<Chip> chips = AwkwardChips();
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  uint64_t skipped = 0;
  int inPlace = 0, refused = 0;
  for (size_t i = 0; i < chips.size(); ++i) {
    for (uint32_t total : {0u, 1u, 5u, 64u, 3000u}) {
      Chip ticked = chips[i], run = chips[i];
      {
        std::optional<Stretch> held(std::in_place, run);
        Stretch* st = &*held;
        EXPECT_EQ(st->Levels(), ticked.Output()) << "chip " << i;
        for (uint32_t t = 0; t < total;) {
          if (next() % 8 == 0) {
            // Mostly short periods, so that the new ones take effect within the run.
            const auto reg = static_cast<uint8_t>(next() % 16);
            auto value = static_cast<uint8_t>(next());
            if (reg == 1 || reg == 3 || reg == 5 || reg == 12) value &= 0x01;
            if (reg == 11) value &= 0x0F;
            Set(ticked, reg, value);
            if (st->Write(reg, value)) {
              ++inPlace;
            } else {
              ++refused;
              st->Finish();
              Set(run, reg, value);
              st = &held.emplace(run);
            }
            ASSERT_EQ(st->Levels(), ticked.Output()) << "chip " << i << ", tick " << t;
          }
          std::array<double, 3> before = st->Levels();
          const uint32_t skip = std::min({st->Quiet(), total - t, next() % 50});
          st->Skip(skip);
          for (uint32_t k = 0; k < skip; ++k) ticked.Tick();
          skipped += skip;
          t += skip;
          ASSERT_EQ(st->Levels(), ticked.Output()) << "chip " << i << ", tick " << t;
          if (t == total) break;
          const bool moved = st->Tick();
          ticked.Tick();
          ++t;
          ASSERT_EQ(st->Levels(), ticked.Output()) << "chip " << i << ", tick " << t;
          if (!moved) {
            ASSERT_EQ(st->Levels(), before) << "chip " << i << ", tick " << t;
          }
          for (int ch = 0; ch < 3; ++ch) {
            if (!(st->Heard() & (1u << ch))) {
              ASSERT_EQ(st->Levels()[ch], 0.0) << "chip " << i;
            }
          }
        }
        st->Finish();
      }
      EXPECT_EQ(TickState(run), TickState(ticked)) << "chip " << i << ", " << total << " ticks";
    }
  }
  EXPECT_GT(skipped, chips.size() * 1000);
  EXPECT_GT(inPlace, 1000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace zandik::ay8910
