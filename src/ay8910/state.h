// The sound chip's state as a stream of fixed-width fields (see state/bytes.h for the
// stream types): registers, address latch, tone, noise and envelope counters, the
// noise shift register and the output flip-flops. The port callbacks and
// ZeroPeriodSilent are the owner's wiring and stay.
#pragma once

#include "ay8910/ay8910.h"

namespace zandik::ay8910 {

template <class S>
void Serialize(S& s, Chip& c) {
  s.bytes(c.Reg);
  s.u8(c.addr);
  s.check(c.addr < 16, "register address above 15");
  for (uint16_t& t : c.tone) s.u16(t);
  for (bool& o : c.out) s.flag(o);
  s.u16(c.noiseC);
  s.u32(c.lfsr);
  s.check(c.lfsr != 0 && c.lfsr < (1u << 17), "noise shift register zero or wider than 17 bits");
  s.flag(c.noise);
  s.u32(c.envC);
  auto pos = static_cast<uint8_t>(c.envPos);
  s.u8(pos);
  s.check(pos < 16, "envelope step above 15");
  c.envPos = pos;
  s.flag(c.envHold);
  s.flag(c.envAtt);
  s.flag(c.envAlt);
  s.flag(c.envOn);
}

}  // namespace zandik::ay8910
