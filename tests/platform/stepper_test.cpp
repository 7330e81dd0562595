/*
 * Checks the fixed-rate update stepper. Each frame gap in nanoseconds is passed to Due, which
 * returns how many updates to run. The tests check that the rate holds whatever the display
 * refresh, that timer jitter is ridden out, that catch-up after a stall is capped, and that
 * UntilNext reports the time left before the next update.
 */
#include "platform/stepper.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zandik::platform {
namespace {

constexpr int64_t second = 1'000'000'000;

// Exactly 60 updates per second of wall time whatever the display's refresh.
TEST(Stepper, SixtyUpdatesPerSecondAtAnyRefreshRate) {
  for (int hz : {30, 50, 59, 60, 75, 120, 144, 165, 240}) {
    Stepper s(60);
    int64_t total = 0;
    int most = 0;
    int64_t last = 0;
    for (int64_t f = 1; f <= int64_t{hz} * 10; f++) {
      // These are integer nanoseconds, so at rates such as 59 Hz each gap rounds by a nanosecond;
      // over 10 s this must still add up to exactly 600 updates.
      const int64_t now = f * second / hz;
      const int n = s.Due(now - last);
      last = now;
      total += n;
      most = std::max(most, n);
    }
    EXPECT_EQ(total, 600) << hz << " Hz";
    // This is the ceiling of 60/hz: 2 per frame at 30 or 50 Hz, and 1 at 60 Hz and above.
    EXPECT_LE(most, (60 + hz - 1) / hz) << hz << " Hz";
  }
}

TEST(Stepper, TimerJitterAtSixtyHertzKeepsOneUpdatePerFrame) {
  Stepper s(60);
  const int64_t jitter[] = {-1'000'000, 700'000, 300'000, -400'000, 400'000};
  int64_t last = 0;
  for (int f = 1; f <= 600; f++) {
    const int64_t now = f * second / 60 + jitter[f % 5];
    EXPECT_EQ(s.Due(now - last), 1) << "frame " << f;
    last = now;
  }
}

TEST(Stepper, StallRunsAtMostTheCatchUpBoundThenDropsTheBacklog) {
  Stepper s(60, 8);
  // 5 s at 60 Hz would be 300 updates; only 8 run and the rest is dropped, so Due(0) then gives 0.
  EXPECT_EQ(s.Due(5 * second), 8);
  EXPECT_EQ(s.Due(0), 0);
  EXPECT_EQ(s.Due(second / 60), 1);
  Stepper huge(60, 8);
  EXPECT_EQ(huge.Due(int64_t{1} << 62), 8) << "no overflow on absurd gaps";
}

TEST(Stepper, UntilNextCountsDownToTheNextUpdate) {
  Stepper s(60);
  // A whole period is 16,666,667 ns once rounded up.
  EXPECT_EQ(s.UntilNext(), (second + 59) / 60);
  EXPECT_EQ(s.Due(second / 120), 0);
  EXPECT_NEAR(static_cast<double>(s.UntilNext()), second / 120.0, 1.0);
}

TEST(Stepper, NonPositiveRatesAreIgnored) {
  Stepper s(60);
  s.SetRate(0);
  s.SetRate(-5);
  EXPECT_EQ(s.Rate(), 60);
}

}  // namespace
}  // namespace zandik::platform
