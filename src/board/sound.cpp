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

void Board::sync() {
  sound& s = snd;
  while (s.pending >= 8) {
    s.pending -= 8;
    AY[0].Tick();
    AY[1].Tick();
    const std::array<double, 3> a = AY[0].Output();
    const std::array<double, 3> b = AY[1].Output();
    const std::array<double, 6> in = {a[0], a[1], a[2], b[0], b[1], b[2]};
    // The selection is read at every tick: a new capacitor switches in at once.
    const unsigned f = Filter;
    for (std::size_t i = 0; i < 6; ++i) {
      s.lp[i] = s.lp[i] + (in[i] - s.lp[i]) * s.alpha[(f >> filterShift[i]) & 3];
      s.sum += s.lp[i];
    }
    s.n += 1;
    s.tickAcc += 1.0;
    if (s.tickAcc < s.perSamp) continue;

    s.tickAcc -= s.perSamp;
    const double x = (s.sum / static_cast<double>(s.n)) * averagingScale;
    s.sum = 0;
    s.n = 0;
    const double y = s.hpK * s.hpY + (x - s.hpX);
    s.hpX = x;
    s.hpY = y;
    // The filters keep running while muted so that unmuting does not click.
    const double v = std::clamp(Mute ? 0.0 : outputGain * y, -1.0, 1.0);
    s.out.push_back(static_cast<float>(v));
    s.out.push_back(static_cast<float>(v));
  }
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
