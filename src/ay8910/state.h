// The sound chip's state as a stream of fixed-width fields (see state/bytes.h for the
// stream types): registers, address latch, tone, noise and envelope counters, the
// noise shift register and the output flip-flops. The port callbacks and
// ZeroPeriodSilent are the owner's wiring and stay.
//
// Reading checks every counter against what ticking can leave in it. A counter is
// incremented and restarted once it reaches its period, so after any tick it is below
// the period in force; a write that lowers the period leaves it where it was, below the
// old one. Hence every counter stays below the longest period its registers can give:
// tone 0xFFF, noise twice 31, envelope twice 0xFFFF. The envelope's flags move together:
// it is idle (counter, step and flags zero) until R13 is first written, and it holds
// only at step 15.
//
// The registers themselves are not checked against the read masks: the chip keeps the
// whole byte written (a program that writes 0xFF to R1 leaves 0xFF there, and reads
// back 0x0F), so every byte in every register is one that a program can leave.
#pragma once

#include "ay8910/ay8910.h"

namespace zandik::ay8910 {

// The largest value each counter can hold between ticks.
inline constexpr uint16_t maxToneCount = 0xFFF - 1;
inline constexpr uint16_t maxNoiseCount = 2 * 0x1F - 1;
inline constexpr uint32_t maxEnvCount = 2 * 0xFFFF - 1;

template <class S>
void Serialize(S& s, Chip& c) {
  s.bytes(c.Reg);
  s.u8(c.addr);
  s.check(c.addr < 16, "register address above 15");
  for (uint16_t& t : c.tone) {
    s.u16(t);
    s.check(t <= maxToneCount, "tone counter beyond the longest period");
  }
  for (bool& o : c.out) s.flag(o);
  s.u16(c.noiseC);
  s.check(c.noiseC <= maxNoiseCount, "noise counter beyond the longest period");
  s.u32(c.lfsr);
  s.check(c.lfsr != 0 && c.lfsr < (1u << 17), "noise shift register zero or wider than 17 bits");
  s.flag(c.noise);
  s.u32(c.envC);
  s.check(c.envC <= maxEnvCount, "envelope counter beyond the longest period");
  auto pos = static_cast<uint8_t>(c.envPos);
  s.u8(pos);
  s.check(pos < 16, "envelope step above 15");
  c.envPos = pos;
  s.flag(c.envHold);
  s.flag(c.envAtt);
  s.flag(c.envAlt);
  s.check(!c.envAlt, "envelope alternate flag set (the chip never sets it)");
  s.flag(c.envOn);
  s.check(c.envOn || (c.envC == 0 && c.envPos == 0 && !c.envHold && !c.envAtt),
          "envelope moved before its shape was ever written");
  s.check(!c.envHold || c.envPos == 15, "envelope holding before the end of a ramp");
}

}  // namespace zandik::ay8910
