// The processor's state as a stream of fixed-width fields (see state/bytes.h for the
// stream types). Every field of Core that a later Step, NMI or IRQ reads is here,
// including the one-instruction EI lockout, the halted state, Q (the flags of the
// last flag-setting instruction, which SCF and CCF consult) and Cycles; the bus
// pointer is the owner's wiring and stays.
#pragma once

#include "z80/cpu.h"

namespace zandik::z80 {

template <class S, class BusT>
void Serialize(S& s, Core<BusT>& c) {
  for (uint8_t* r : {&c.A, &c.F, &c.B, &c.C, &c.D, &c.E, &c.H, &c.L, &c.A_, &c.F_, &c.B_, &c.C_, &c.D_, &c.E_, &c.H_,
                     &c.L_}) {
    s.u8(*r);
  }
  s.u16(c.IX);
  s.u16(c.IY);
  s.u16(c.SP);
  s.u16(c.PC);
  s.u8(c.I);
  s.u8(c.R);
  s.flag(c.IFF1);
  s.flag(c.IFF2);
  s.u8(c.IM);
  s.check(c.IM <= 2, "interrupt mode above 2");
  s.flag(c.Halted);
  s.flag(c.eiPending);
  s.u64(c.Cycles);
  s.u8(c.Q);
}

}  // namespace zandik::z80
