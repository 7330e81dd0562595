#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "board/sound.h"

namespace zandik::board {

void sound::setRate(int r) {
  rate = static_cast<double>(r);
  perSamp = tickRate / rate;
  for (unsigned s = 1; s < 4; ++s) {
    const double c = ((s & 1) ? capBit0 : 0.0) + ((s & 2) ? capBit1 : 0.0);
    alpha[s] = tickPeriod / (c * resistanceFactor * filterResistance + tickPeriod);
  }
  alpha[0] = 1.0;
  hpK = std::exp(-highPassOmega / rate);
}

// A rate of zero or below has no meaning and would turn the high-pass unstable; such a
// request leaves the current rate in place.
void Board::SetRate(int rate) {
  if (rate > 0) snd.setRate(rate);
}

// GCC pairs the six filter updates into 16-byte vector loads that straddle the chips'
// separately stored 8-byte outputs; the failed store forwarding costs more than the
// pairing saves (about 17% of the sound path's time when measured).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void Board::sync() {
  sound& s = snd;
  if (s.pending < 8) return;
  // The state lives in locals for the loop: the chips are out of line, and the
  // compiler would otherwise reload and store every field around each call.
  std::array<double, 6> lp = s.lp;
  // A silent channel's filter decays toward zero and ends up stuck on a subnormal
  // value, where every operation takes a slow microcode path; the high-pass output
  // does the same after a long silence. Far below anything a 32-bit float output can
  // show, such values are zero.
  for (double& l : lp) {
    if (std::abs(l) < negligible) l = 0;
  }
  if (std::abs(s.hpY) < negligible) s.hpY = 0;
  double sum = s.sum;
  int64_t n = s.n;
  double tickAcc = s.tickAcc;
  const std::array<double, 4> alpha = s.alpha;
  const double perSamp = s.perSamp;
  // Nothing inside the loop writes the filter word or the mute bit: only the two
  // processors' buses do, and neither runs again until this call returns.
  const unsigned f = Filter;
  const std::array<double, 6> coef = {
      alpha[(f >> filterShift[0]) & 3], alpha[(f >> filterShift[1]) & 3],
      alpha[(f >> filterShift[2]) & 3], alpha[(f >> filterShift[3]) & 3],
      alpha[(f >> filterShift[4]) & 3], alpha[(f >> filterShift[5]) & 3],
  };
  const bool mute = Mute;
  int64_t ticks = s.pending / 8;
  s.pending -= ticks * 8;

  for (; ticks > 0; --ticks) {
    AY[0].Tick();
    AY[1].Tick();
    const std::array<double, 3> a = AY[0].Output();
    const std::array<double, 3> b = AY[1].Output();
    lp[0] = lp[0] + (a[0] - lp[0]) * coef[0];
    lp[1] = lp[1] + (a[1] - lp[1]) * coef[1];
    lp[2] = lp[2] + (a[2] - lp[2]) * coef[2];
    lp[3] = lp[3] + (b[0] - lp[3]) * coef[3];
    lp[4] = lp[4] + (b[1] - lp[4]) * coef[4];
    lp[5] = lp[5] + (b[2] - lp[5]) * coef[5];
    for (double l : lp) sum += l;
    n += 1;
    tickAcc += 1.0;
    if (tickAcc < perSamp) continue;

    tickAcc -= perSamp;
    const double x = (sum / static_cast<double>(n)) * averagingScale;
    sum = 0;
    n = 0;
    const double y = s.hpK * s.hpY + (x - s.hpX);
    s.hpX = x;
    s.hpY = y;
    // The filters keep running while muted so that unmuting does not click.
    const double v = std::clamp(mute ? 0.0 : outputGain * y, -1.0, 1.0);
    s.out.push_back(static_cast<float>(v));
    s.out.push_back(static_cast<float>(v));
  }

  s.lp = lp;
  s.sum = sum;
  s.n = n;
  s.tickAcc = tickAcc;
}

void Board::releaseOut() {
  snd.out.clear();
  if (snd.out.capacity() > keepCapacity) std::vector<float>().swap(snd.out);
}

std::vector<float> Board::DrainSamples() {
  sync();
  std::vector<float> r(snd.out.begin(), snd.out.end());
  releaseOut();
  return r;
}

void Board::DrainSamples(std::vector<float>& dst) {
  sync();
  dst.assign(snd.out.begin(), snd.out.end());
  releaseOut();
}

}  // namespace zandik::board
