#include "ay8910/ay8910.h"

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

void Chip::Tick() {
  for (int i = 0; i < 3; ++i) {
    uint16_t period = static_cast<uint16_t>(Reg[2 * i] | ((Reg[2 * i + 1] & 0x0F) << 8));
    if (period == 0) period = 1;
    if (++tone[i] >= period) {
      tone[i] = 0;
      out[i] = !out[i];
    }
  }

  uint16_t noisePeriod = Reg[R6Noise] & 0x1F;
  if (noisePeriod == 0) noisePeriod = 1;
  if (++noiseC >= 2 * noisePeriod) {
    noiseC = 0;
    lfsr = (((lfsr ^ (lfsr >> 3)) & 1) << 16) | (lfsr >> 1);
    noise = (lfsr & 1) != 0;
  }

  if (!envOn) return;
  uint32_t envPeriod = Reg[R11EnvLow] | (Reg[R12EnvHigh] << 8);
  if (envPeriod == 0) envPeriod = 1;
  if (++envC < 2 * envPeriod) return;
  envC = 0;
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
  std::array<double, 3> levels{};
  for (int i = 0; i < 3; ++i) {
    const bool toneOn = !(mixer & (1u << i));
    // A disabled source holds its gate open, so a channel with both disabled
    // outputs its amplitude constantly.
    bool open = ((out[i] ? 1u : 0u) | (mixer >> i)) & (noiseBit | (mixer >> (i + 3))) & 1u;
    if (ZeroPeriodSilent && toneOn && Reg[2 * i] == 0 && (Reg[2 * i + 1] & 0x0F) == 0) open = false;
    const uint8_t amp = Reg[8 + i];
    const uint8_t level = (amp & ampFollowEnvelope) ? env : (amp & 0x0F);
    // Level 0 is exact silence, so a closed gate is just another table index and the
    // noise's random on/off pattern costs no mispredicted branches.
    levels[i] = levelTable[open ? level : 0];
  }
  return levels;
}

}  // namespace zandik::ay8910
