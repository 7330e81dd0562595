// Fixed-rate update pacing: how many updates are due after some wall time.
//
// Time is kept exactly in nanoseconds times the rate, so 60 updates a second
// stay 60 over any run length, whatever the display's refresh rate. After a
// stall (a dragged window, a paused process) at most `maxCatchUp` updates run
// at once and the rest of the backlog is dropped: the game slows down for a
// moment instead of racing through hundreds of updates.
#pragma once

#include <cstdint>

namespace zandik::platform {

class Stepper {
 public:
  explicit Stepper(int perSecond = 60, int maxCatchUp = 8) : rate_(perSecond), max_(maxCatchUp) {}

  void SetRate(int perSecond) {
    if (perSecond > 0 && perSecond != rate_) {
      rate_ = perSecond;
      acc_ = 0;
    }
  }
  int Rate() const { return rate_; }

  // Adds elapsed nanoseconds of wall time; returns the updates now due.
  int Due(int64_t elapsedNs) {
    if (elapsedNs > 0) {
      // Anything beyond a second of backlog is dropped anyway; the cap keeps
      // the product within the int64 range.
      if (elapsedNs > second) elapsedNs = second;
      acc_ += elapsedNs * rate_;
    }
    // An update that is due within an eighth of a period runs now, the time
    // owed carried into the next one: on a display whose refresh matches the
    // rate, timer jitter then never turns 1, 1, 1 into 0, 2, 1.
    int n = 0;
    while (n < max_ && acc_ >= second - slack) {
      acc_ -= second;
      n++;
    }
    if (acc_ >= second) acc_ %= second;
    return n;
  }

  // Nanoseconds until the next update is due (0 when one is due now).
  int64_t UntilNext() const {
    if (acc_ >= second) return 0;
    return (second - acc_ + rate_ - 1) / rate_;
  }

 private:
  int rate_;
  int max_;
  static constexpr int64_t second = 1'000'000'000;
  static constexpr int64_t slack = second / 8;
  int64_t acc_ = 0;  // nanoseconds x rate not yet turned into updates; may owe up to `slack`
};

}  // namespace zandik::platform
