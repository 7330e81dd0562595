#include "ay8910/ay8910.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace zandik::ay8910 {

namespace {

constexpr uint8_t R6Noise = 6;
constexpr uint8_t R7Mixer = 7;
constexpr uint8_t R11EnvLow = 11;
constexpr uint8_t R12EnvHigh = 12;
constexpr uint8_t R13Shape = 13;
constexpr uint8_t R14PortA = 14;
constexpr uint8_t R15PortB = 15;

constexpr uint8_t portAOutput = 0x40;
constexpr uint8_t portBOutput = 0x80;

constexpr uint8_t shapeHold = 0x01;
constexpr uint8_t shapeAlternate = 0x02;
constexpr uint8_t shapeAttack = 0x04;
constexpr uint8_t shapeContinue = 0x08;

constexpr uint8_t ampFollowEnvelope = 0x10;

}  // namespace

Chip New() { return Chip{}; }

uint8_t Chip::Read() const {
  const uint8_t mixer = Reg[R7Mixer];
  if (addr == R14PortA && !(mixer & portAOutput) && PortARead) return PortARead();
  if (addr == R15PortB && !(mixer & portBOutput) && PortBRead) return PortBRead();
  return Reg[addr] & readMask[addr];
}

void Chip::Write(uint8_t value) {
  Reg[addr] = value;
  if (addr == R13Shape) envStart();
  if (addr == R15PortB && PortBWrite) PortBWrite(value);
}

void Chip::envStart() {
  envPos = 0;
  envHold = false;
  envAtt = (Reg[R13Shape] & shapeAttack) != 0;
  envOn = true;
  envC = 0;
}

uint16_t Chip::tonePeriod(int i) const {
  const uint16_t period = static_cast<uint16_t>(Reg[2 * i] | ((Reg[2 * i + 1] & 0x0F) << 8));
  return period == 0 ? 1 : period;
}

uint16_t Chip::noisePeriod() const {
  const uint16_t period = Reg[R6Noise] & 0x1F;
  return period == 0 ? 1 : period;
}

uint32_t Chip::envPeriod() const {
  const uint32_t period = Reg[R11EnvLow] | (Reg[R12EnvHigh] << 8);
  return period == 0 ? 1 : period;
}

void Chip::noiseStep() {
  lfsr = (((lfsr ^ (lfsr >> 3)) & 1) << 16) | (lfsr >> 1);
  noise = (lfsr & 1) != 0;
}

// The envelope's step once its counter has run out.
void Chip::envStep() {
  if (envHold) return;
  if (++envPos < 16) return;

  const uint8_t shape = Reg[R13Shape];
  if (!(shape & shapeContinue)) {
    envHold = true;
    envAtt = false;
    envPos = 15;
  } else if (shape & shapeHold) {
    envHold = true;
    if (shape & shapeAlternate) envAtt = !envAtt;
    envPos = 15;
  } else {
    envPos = 0;
    if (shape & shapeAlternate) envAtt = !envAtt;
  }
}

void Chip::Tick() {
  for (int i = 0; i < 3; ++i) {
    if (++tone[i] >= tonePeriod(i)) {
      tone[i] = 0;
      out[i] = !out[i];
    }
  }

  if (++noiseC >= 2 * noisePeriod()) {
    noiseC = 0;
    noiseStep();
  }

  if (!envOn) return;
  if (++envC < 2 * envPeriod()) return;
  envC = 0;
  envStep();
}

namespace {

// A counter that each tick increments (wrapping at its width) and that runs out, and
// restarts from 0, on the tick at which it reaches `limit`: the number of ticks up to
// and including the next such tick.
template <class Counter>
uint32_t ticksToRunOut(Counter count, uint32_t limit) {
  const uint32_t next = static_cast<Counter>(count + 1);
  return next >= limit ? 1 : limit - next + 1;
}

// Moves such a counter on by `ticks`; returns how often it ran out on the way.
template <class Counter>
uint32_t runCounter(Counter& count, uint32_t limit, uint32_t ticks) {
  const uint32_t first = ticksToRunOut(count, limit);
  if (ticks < first) {
    count = static_cast<Counter>(count + ticks);
    return 0;
  }
  const uint32_t rest = ticks - first;
  if (rest < limit) {
    count = static_cast<Counter>(rest);
    return 1;
  }
  if (limit == 1) {  // a period of 0 or 1: every tick
    count = 0;
    return 1 + rest;
  }
  count = static_cast<Counter>(rest % limit);
  return 1 + rest / limit;
}

}  // namespace

void Chip::noiseSteps(uint32_t n) {
  // While the register holds only its 17 bits, read them as the start of the bit
  // sequence it shifts out, in which each bit 17 places on is the XOR of the one
  // there and the one 3 after it: 17 bits in place give the next 14 at once. Three
  // rounds lay out 59 bits, and any 17 in a row of them are the register some
  // number of steps (up to 42) on.
  while (n > 0 && lfsr < (1u << 17)) {
    uint64_t seq = lfsr;
    seq |= ((seq ^ (seq >> 3)) & 0x3FFF) << 17;
    seq |= (((seq >> 14) ^ (seq >> 17)) & 0x3FFF) << 31;
    seq |= (((seq >> 28) ^ (seq >> 31)) & 0x3FFF) << 45;
    const uint32_t m = std::min(n, 42u);
    lfsr = static_cast<uint32_t>(seq >> m) & 0x1FFFF;
    noise = (lfsr & 1) != 0;
    n -= m;
  }
  for (; n > 0; --n) noiseStep();
}

void Chip::envSteps(uint32_t n) {
  const uint8_t shape = Reg[R13Shape];
  if (!envHold && (shape & shapeContinue) && !(shape & shapeHold) && envPos >= 0 && envPos < 16) {
    // A repeating shape: the ramp restarts every 16 steps, turning round each time
    // when the shape alternates.
    const uint64_t total = static_cast<uint64_t>(envPos) + n;
    envPos = static_cast<int>(total % 16);
    if ((shape & shapeAlternate) && ((total / 16) & 1)) envAtt = !envAtt;
    return;
  }
  // Any other shape holds within 16 steps.
  for (; n > 0 && !envHold; --n) envStep();
}

void Chip::Advance(uint32_t ticks) {
  for (int i = 0; i < 3; ++i) {
    if (runCounter(tone[i], tonePeriod(i), ticks) & 1) out[i] = !out[i];
  }
  noiseSteps(runCounter(noiseC, 2u * noisePeriod(), ticks));
  if (!envOn) return;
  envSteps(runCounter(envC, 2 * envPeriod(), ticks));
}

uint32_t Chip::Steady() const {
  const unsigned mixer = Reg[R7Mixer];
  const uint8_t env = envLevel();
  uint32_t steady = UINT32_MAX;
  bool noiseHeard = false, envHeard = false;
  for (int i = 0; i < 3; ++i) {
    const uint8_t amp = Reg[8 + i];
    const bool followsEnv = (amp & ampFollowEnvelope) != 0;
    envHeard |= followsEnv;
    if ((followsEnv ? env : (amp & 0x0F)) == 0) continue;
    if (!(mixer & (1u << i))) steady = std::min(steady, ticksToRunOut(tone[i], tonePeriod(i)) - 1);
    noiseHeard |= !(mixer & (8u << i));
  }
  if (noiseHeard) steady = std::min(steady, ticksToRunOut(noiseC, 2u * noisePeriod()) - 1);
  if (envOn && !envHold && envHeard) steady = std::min(steady, ticksToRunOut(envC, 2 * envPeriod()) - 1);
  return steady;
}

uint8_t Chip::envLevel() const {
  if (!envOn) return 0;
  if (envHold && !(Reg[R13Shape] & shapeContinue)) return 0;
  const uint8_t p = static_cast<uint8_t>(envPos & 15);
  return envAtt ? p : static_cast<uint8_t>(15 - p);
}

std::array<double, 3> Chip::Output() const {
  const unsigned mixer = Reg[R7Mixer];
  const unsigned noiseBit = noise ? 1u : 0u;
  const uint8_t env = envLevel();
  std::array<double, 3> levels;
  for (int i = 0; i < 3; ++i) {
    // A disabled source holds its gate open, so a channel with both disabled
    // outputs its amplitude constantly.
    const unsigned open = ((out[i] ? 1u : 0u) | (mixer >> i)) & (noiseBit | (mixer >> (i + 3))) & 1u;
    const uint8_t amp = Reg[8 + i];
    const unsigned level = (amp & ampFollowEnvelope) ? env : (amp & 0x0Fu);
    // Level 0 is exact silence, so a closed gate is just another table index and the
    // noise's random on/off pattern costs no mispredicted branches.
    levels[i] = levelTable[level & (0u - open)];
  }
  if (ZeroPeriodSilent) [[unlikely]] {
    for (int i = 0; i < 3; ++i) {
      const bool toneOn = !(mixer & (1u << i));
      if (toneOn && Reg[2 * i] == 0 && (Reg[2 * i + 1] & 0x0F) == 0) levels[i] = levelTable[0];
    }
  }
  return levels;
}

Stretch::Stretch(Chip& chip) : c_(chip) {
  const Chip& c = chip;
  unsigned fixed = 0, followsEnv = 0;  // per channel: a level above 0; the envelope
  for (int i = 0; i < 3; ++i) {
    const uint8_t amp = c.Reg[8 + i];
    followsEnv |= ((amp & ampFollowEnvelope) ? 1u : 0u) << i;
    fixed |= ((amp & ampFollowEnvelope) == 0 && (amp & 0x0F) != 0 ? 1u : 0u) << i;
  }
  const bool envMoves = c.envOn && !c.envHold;
  unsigned heard = fixed;
  if (followsEnv != 0 && (envMoves || c.envLevel() != 0)) heard |= followsEnv;
  const unsigned mixer = c.Reg[R7Mixer];
  const unsigned toneOn = ~mixer & 7u, noiseOn = (~mixer >> 3) & 7u;
  if (c.ZeroPeriodSilent) [[unlikely]] {
    for (int i = 0; i < 3; ++i) {
      if ((toneOn & (1u << i)) && c.Reg[2 * i] == 0 && (c.Reg[2 * i + 1] & 0x0F) == 0) {
        heard &= ~(1u << i);
      }
    }
  }
  heard_ = heard;
  followed_ = (heard & toneOn) | ((heard & noiseOn) != 0 ? 1u << noiseGen : 0u) |
              (envMoves && (heard & followsEnv) != 0 ? 1u << envGen : 0u);

  for (unsigned f = followed_; f != 0; f &= f - 1) restart(std::countr_zero(f));
  levels_ = heard != 0 ? c.Output() : std::array<double, 3>{};
}

bool Stretch::Tick() {
  ++done_;
  bool moved = false;
  for (unsigned f = followed_; f != 0; f &= f - 1) {
    const int g = std::countr_zero(f);
    counter& k = gen_[g];
    if (--k.left != 0) continue;
    k.left = k.limit;
    k.ranOut = true;
    moved = true;
    if (g < toneGens) {
      c_.out[g] = !c_.out[g];
    } else if (g == noiseGen) {
      c_.noiseStep();
    } else {
      c_.envStep();
    }
  }
  if (moved) levels_ = c_.Output();
  return moved;
}

void Stretch::restart(int g) {
  counter& k = gen_[g];
  k.since = done_;
  k.ranOut = false;
  if (!(followed_ & (1u << g))) return;
  if (g < toneGens) {
    k.limit = c_.tonePeriod(g);
    k.left = ticksToRunOut(c_.tone[g], k.limit);
  } else if (g == noiseGen) {
    k.limit = 2u * c_.noisePeriod();
    k.left = ticksToRunOut(c_.noiseC, k.limit);
  } else {
    k.limit = 2 * c_.envPeriod();
    k.left = ticksToRunOut(c_.envC, k.limit);
  }
}

void Stretch::settle(int g) {
  counter& k = gen_[g];
  const uint32_t ticks = done_ - k.since;
  if (ticks == 0) return;
  const bool followed = (followed_ & (1u << g)) != 0;
  if (g < toneGens) {
    if (followed) {
      c_.tone[g] = static_cast<uint16_t>(k.ranOut ? k.limit - k.left : c_.tone[g] + ticks);
    } else if (runCounter(c_.tone[g], c_.tonePeriod(g), ticks) & 1) {
      c_.out[g] = !c_.out[g];
    }
  } else if (g == noiseGen) {
    if (followed) {
      c_.noiseC = static_cast<uint16_t>(k.ranOut ? k.limit - k.left : c_.noiseC + ticks);
    } else {
      c_.noiseSteps(runCounter(c_.noiseC, 2u * c_.noisePeriod(), ticks));
    }
  } else if (c_.envOn) {  // an envelope never started does not count
    if (followed) {
      c_.envC = k.ranOut ? k.limit - k.left : c_.envC + ticks;
    } else {
      c_.envSteps(runCounter(c_.envC, 2 * c_.envPeriod(), ticks));
    }
  }
  k.since = done_;
}

bool Stretch::Write(uint8_t reg, uint8_t value) {
  int g;
  if (reg < R6Noise) {
    // With ZeroPeriodSilent a tone period decides whether its channel is heard.
    if (c_.ZeroPeriodSilent) return false;
    g = reg / 2;
  } else if (reg == R6Noise) {
    g = noiseGen;
  } else if (reg == R11EnvLow || reg == R12EnvHigh) {
    g = envGen;
  } else if (reg == R14PortA || reg == R15PortB) {
    g = -1;
  } else {
    return false;
  }
  if (g >= 0) settle(g);
  const uint8_t at = c_.addr;
  c_.Address(reg);
  c_.Write(value);
  c_.addr = at;
  if (g >= 0) restart(g);
  return true;
}

void Stretch::Finish() {
  for (int g = 0; g < 5; ++g) settle(g);
}

}  // namespace zandik::ay8910
