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

namespace {

// The sound path's running sums, held in locals while sync runs: the chips are out of
// line, and the compiler would otherwise reload and store every field around each
// call.
struct filterRun {
  std::array<double, 6> lp;
  double sum;
  int64_t n;
  double tickAcc;
};

}  // namespace

// The per-tick filter work for `ticks` ticks over which the six chip outputs `in` stay
// as they are. The arithmetic, and its order, is that of one tick after another.
//
// GCC pairs the six filter updates into 16-byte vector operations; the shuffling costs
// more than the pairing saves.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
static void filterTicks(sound& s, filterRun& f, const std::array<double, 6>& in,
                        const std::array<double, 6>& coef, bool mute, int64_t ticks) {
  std::array<double, 6> lp = f.lp;
  double sum = f.sum;
  int64_t n = f.n;
  double tickAcc = f.tickAcc;
  const double perSamp = s.perSamp;
  for (; ticks > 0; --ticks) {
    lp[0] = lp[0] + (in[0] - lp[0]) * coef[0];
    lp[1] = lp[1] + (in[1] - lp[1]) * coef[1];
    lp[2] = lp[2] + (in[2] - lp[2]) * coef[2];
    lp[3] = lp[3] + (in[3] - lp[3]) * coef[3];
    lp[4] = lp[4] + (in[4] - lp[4]) * coef[4];
    lp[5] = lp[5] + (in[5] - lp[5]) * coef[5];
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
  f.lp = lp;
  f.sum = sum;
  f.n = n;
  f.tickAcc = tickAcc;
}

// Each tick both chips step and their six outputs go through the filters. Between the
// ticks on which a chip output can change, the chips are moved on in one go and only
// the filters run tick by tick.
void Board::sync() {
  sound& s = snd;
  if (s.pending < 8) return;
  filterRun f{s.lp, s.sum, s.n, s.tickAcc};
  // A silent channel's filter decays toward zero and ends up stuck on a subnormal
  // value, where every operation takes a slow microcode path; the high-pass output
  // does the same after a long silence. Far below anything a 32-bit float output can
  // show, such values are zero.
  for (double& l : f.lp) {
    if (std::abs(l) < negligible) l = 0;
  }
  if (std::abs(s.hpY) < negligible) s.hpY = 0;
  // Nothing inside the loop writes the filter word or the mute bit: only the two
  // processors' buses do, and neither runs again until this call returns.
  const unsigned fw = Filter;
  const std::array<double, 6> coef = {
      s.alpha[(fw >> filterShift[0]) & 3], s.alpha[(fw >> filterShift[1]) & 3],
      s.alpha[(fw >> filterShift[2]) & 3], s.alpha[(fw >> filterShift[3]) & 3],
      s.alpha[(fw >> filterShift[4]) & 3], s.alpha[(fw >> filterShift[5]) & 3],
  };
  const bool mute = Mute;
  int64_t ticks = s.pending / 8;
  s.pending -= ticks * 8;

  auto outputs = [this] {
    const std::array<double, 3> a = AY[0].Output();
    const std::array<double, 3> b = AY[1].Output();
    return std::array<double, 6>{a[0], a[1], a[2], b[0], b[1], b[2]};
  };
  std::array<double, 6> in{};
  bool known = false;  // `in` holds the chips' present outputs
  while (ticks > 0) {
    // A tick or two, as between two chip writes close together, cost less one by one
    // than finding out how long the outputs hold.
    const int64_t steady =
        ticks <= 2 ? 0 : std::min<int64_t>({AY[0].Steady(), AY[1].Steady(), ticks});
    if (steady > 0) {
      if (!known) in = outputs(), known = true;
      AY[0].Advance(static_cast<uint32_t>(steady));
      AY[1].Advance(static_cast<uint32_t>(steady));
      filterTicks(s, f, in, coef, mute, steady);
      ticks -= steady;
      continue;
    }
    AY[0].Tick();
    AY[1].Tick();
    in = outputs(), known = true;
    filterTicks(s, f, in, coef, mute, 1);
    --ticks;
  }

  s.lp = f.lp;
  s.sum = f.sum;
  s.n = f.n;
  s.tickAcc = f.tickAcc;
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
