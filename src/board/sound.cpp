#include <algorithm>
#include <cstdint>
#include <cmath>
#include <optional>

#include "board/board.h"
#include "board/sound.h"
#include "compat/bit.h"

namespace zandik::board {

void sound::setRate(int r) {
  rate = static_cast<double>(r);
  // A sample takes at least one tick: the path makes at most one a tick, so at a rate
  // above the tick rate it makes one every tick either way. A step below one tick would
  // make the position gain (1 - step) every tick without end, and with it the room each
  // batch makes for its samples (runEvents).
  perSamp = std::max(tickRate / rate, 1.0);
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
// call. Only the channels in `at` take part: the first `count` of them, in channel
// order, with their low-pass states, coefficients and inputs at the same positions.
struct filterRun {
  std::array<double, 6> lp;
  std::array<double, 6> coef;
  std::array<double, 6> in;
  std::array<int, 6> at;
  int count;
  double sum;
  int64_t n;
  double tickAcc;
  float* out;  // where the next output value goes; the buffer has room for the batch
};

// The per-tick filter work for `ticks` ticks over which the inputs stay as they are,
// for the first N channels of the run. The arithmetic, and its order, is that of one
// tick after another over all six channels: a channel left out holds exactly 0.0 with
// an input of exactly 0.0, so its update leaves it at 0.0 and adding it to the sum
// changes nothing.
//
// A filter that has settled stays where it is: once a tick leaves every state bit for
// bit as it found it, the same arithmetic on the same values does so at every later
// tick of the call, and the remaining ticks only add the states to the sum. Most
// ticks are such (a channel without a capacitor settles in one tick, a held level in
// a few hundred), and without the updates a tick no longer waits on the chain of
// subtract, multiply and add. Only the first settleChecks ticks of a call are checked:
// a filter that settles later is found settled at the start of a later call.
//
// GCC pairs the filter updates into 16-byte vector operations; the shuffling costs
// more than the pairing saves.
constexpr int settleChecks = 2;

template <int N>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void filterTicks(sound& s, filterRun& f, bool mute, int64_t ticks) {
  std::array<double, N> lp, in, coef;
  for (int i = 0; i < N; ++i) lp[i] = f.lp[i], in[i] = f.in[i], coef[i] = f.coef[i];
  double sum = f.sum;
  int64_t n = f.n;
  double tickAcc = f.tickAcc;
  float* out = f.out;
  const double perSamp = s.perSamp, hpK = s.hpK;
  double hpX = s.hpX, hpY = s.hpY;
  // One tick's sum and, when it ends one, the output sample.
  auto count = [&] {
    for (int i = 0; i < N; ++i) sum += lp[i];
    n += 1;
    tickAcc += 1.0;
    if (tickAcc < perSamp) return;

    tickAcc -= perSamp;
    const double x = (sum / static_cast<double>(n)) * averagingScale;
    sum = 0;
    n = 0;
    const double y = hpK * hpY + (x - hpX);
    hpX = x;
    hpY = y;
    // The filters keep running while muted so that unmuting does not click.
    const double v = std::clamp(mute ? 0.0 : outputGain * y, -1.0, 1.0);
    out[0] = out[1] = static_cast<float>(v);
    out += 2;
  };
  // One tick's low-pass step of channel i.
  auto step = [&](int i) { return lp[i] + (in[i] - lp[i]) * coef[i]; };
  // Whether the first ticks leave the filters settled; later ticks are not checked.
  bool settled = false;
  for (int k = 0; k < settleChecks && ticks > 0 && !settled; ++k, --ticks) {
    settled = true;
    for (int i = 0; i < N; ++i) {
      const double v = step(i);
      settled &= zandik::BitCast<uint64_t>(v) == zandik::BitCast<uint64_t>(lp[i]);
      lp[i] = v;
    }
    count();
  }
  if (!settled) {
    for (; ticks > 0; --ticks) {
      for (int i = 0; i < N; ++i) lp[i] = step(i);
      count();
    }
  }
  for (; ticks > 0; --ticks) count();
  for (int i = 0; i < N; ++i) f.lp[i] = lp[i];
  s.hpX = hpX;
  s.hpY = hpY;
  f.sum = sum;
  f.n = n;
  f.tickAcc = tickAcc;
  f.out = out;
}

using filterFn = void (*)(sound&, filterRun&, bool, int64_t);
constexpr std::array<filterFn, 7> filterFor = {filterTicks<0>, filterTicks<1>, filterTicks<2>,
                                               filterTicks<3>, filterTicks<4>, filterTicks<5>,
                                               filterTicks<6>};

bool positiveZero(double v) { return zandik::BitCast<uint64_t>(v) == 0; }

// A stretch of at most this many ticks, so that the chips' tick counts fit.
constexpr int64_t maxStretch = int64_t{1} << 30;

}  // namespace

void Board::sync() {
  noteSync(-1, 0, 0);
  runEvents();
}

void Board::noteSync(int chip, uint8_t reg, uint8_t value) {
  // A catch-up runs only whole groups of eight cycles, and none at all below eight.
  const int64_t ticks = snd.pending / 8;
  if (ticks == 0 && chip < 0) return;
  snd.pending -= ticks * 8;
  if (nEvents == maxEvents) runEvents();
  events[nEvents++] = {ticks, Filter, Mute, static_cast<int8_t>(chip), reg, value};
  if (chip >= 0) ++chipWrites[chip];
  if (!inFrame) runEvents();
}

// Each tick both chips step and their six outputs go through the filters. The chips run
// from one change of their outputs to the next, and only the filters of channels that
// sound, or still hold a level, run tick by tick. A chip stays in one stretch across
// the writes that only retime one of its generators.
void Board::runEvents() {
  if (nEvents == 0) return;
  sound& s = snd;
  filterRun f;
  f.sum = s.sum;
  f.n = s.n;
  f.tickAcc = s.tickAcc;
  f.count = 0;
  // Room for every sample the batch can make: one per perSamp ticks, counted from the
  // carry, and one more for the rounding of the running count.
  int64_t batchTicks = 0;
  for (int e = 0; e < nEvents; ++e) batchTicks += events[e].ticks;
  const auto samples = static_cast<size_t>((s.tickAcc + static_cast<double>(batchTicks)) / s.perSamp) + 2;
  const size_t produced = s.out.size();
  s.out.resize(produced + 2 * samples);
  f.out = s.out.data() + produced;
  std::optional<ay8910::Stretch> st[2];
  st[0].emplace(AY[0]);
  st[1].emplace(AY[1]);
  int64_t stretched = 0;       // ticks since the older stretch began
  bool gathered = false;       // f holds the channels that take part, and their inputs
  unsigned filterWord = 0;     // the filter word f's coefficients were taken from

  auto inputs = [&] {
    std::array<double, 6> in{};
    for (int k = 0; k < f.count; ++k) {
      const int i = f.at[k];
      in[k] = i < 3 ? st[0]->Levels()[i] : st[1]->Levels()[i - 3];
    }
    return in;
  };
  auto scatter = [&] {
    for (int k = 0; k < f.count; ++k) s.lp[f.at[k]] = f.lp[k];
    gathered = false;
  };
  auto gather = [&](unsigned fw) {
    const unsigned heard = st[0]->Heard() | st[1]->Heard() << 3;
    // Adding a 0.0 leaves the sum alone unless the sum is -0.0, which no tick makes.
    const bool sumSigned = std::signbit(f.sum);
    f.count = 0;
    for (int i = 0; i < 6; ++i) {
      if (sumSigned || (heard & (1u << i)) || !positiveZero(s.lp[i])) {
        f.at[f.count] = i;
        f.lp[f.count] = s.lp[i];
        f.coef[f.count] = s.alpha[(fw >> filterShift[i]) & 3];
        ++f.count;
      }
    }
    f.in = inputs();
    filterWord = fw;
    gathered = true;
  };

  for (int e = 0; e < nEvents; ++e) {
    const soundEvent& ev = events[e];
    if (ev.ticks > 0) {
      // A silent channel's filter decays toward zero and ends up stuck on a subnormal
      // value, where every operation takes a slow microcode path; the high-pass output
      // does the same after a long silence. Far below anything a 32-bit float output
      // can show, such values are zero. Each catch-up starts so. (Channels left out
      // of f hold exactly 0.0.)
      if (gathered) {
        for (int k = 0; k < f.count; ++k) {
          if (std::abs(f.lp[k]) < negligible) f.lp[k] = 0;
        }
        if (ev.filter != filterWord) {
          for (int k = 0; k < f.count; ++k) {
            f.coef[k] = s.alpha[(ev.filter >> filterShift[f.at[k]]) & 3];
          }
          filterWord = ev.filter;
        }
      } else {
        for (double& l : s.lp) {
          if (std::abs(l) < negligible) l = 0;
        }
        gather(ev.filter);
      }
      if (std::abs(s.hpY) < negligible) s.hpY = 0;
    }
    for (int64_t ticks = ev.ticks; ticks > 0;) {
      if (stretched >= maxStretch) {
        scatter();
        for (auto& t : st) t->Finish();
        st[0].emplace(AY[0]);
        st[1].emplace(AY[1]);
        stretched = 0;
        gather(ev.filter);
      }
      ay8910::Stretch& a = *st[0];
      ay8910::Stretch& b = *st[1];
      const filterFn filter = filterFor[f.count];
      const auto len = static_cast<uint32_t>(std::min(ticks, maxStretch - stretched));
      ticks -= len;
      stretched += len;

      // `run` ticks with the present inputs are owed to the filters.
      int64_t run = 0;
      uint32_t left = len;
      while (true) {
        const uint32_t quiet = std::min({a.Quiet(), b.Quiet(), left});
        a.Skip(quiet);
        b.Skip(quiet);
        run += quiet;
        left -= quiet;
        if (left == 0) break;
        // The next tick runs out a generator that is heard.
        const bool movedA = a.Tick();
        const bool movedB = b.Tick();
        --left;
        if (movedA || movedB) {
          const std::array<double, 6> in = inputs();
          if (in != f.in) {
            filter(s, f, ev.mute, run);
            f.in = in;
            run = 0;
          }
        }
        ++run;
      }
      filter(s, f, ev.mute, run);
    }

    if (ev.chip >= 0 && !st[ev.chip]->Write(ev.reg, ev.value)) {
      // A write that changes what is heard: the chip starts a new stretch.
      scatter();
      ay8910::Chip& c = AY[ev.chip];
      st[ev.chip]->Finish();
      const uint8_t at = c.Addr();
      c.Address(ev.reg);
      c.Write(ev.value);
      c.Address(at);
      st[ev.chip].emplace(c);
    }
  }
  scatter();
  st[0]->Finish();
  st[1]->Finish();
  s.sum = f.sum;
  s.n = f.n;
  s.tickAcc = f.tickAcc;
  s.out.resize(static_cast<size_t>(f.out - s.out.data()));
  nEvents = 0;
  chipWrites = {};
}

void Board::releaseOut() {
  snd.out.clear();
  if (snd.out.capacity() > keepCapacity) decltype(snd.out)().swap(snd.out);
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
