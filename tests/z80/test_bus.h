// A flat 64 KiB machine with a port log, used behind the virtual Bus.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "z80/cpu.h"

namespace zandik::z80::testing {

// Its calls stay out of line: the compiler would otherwise guess this class behind
// every access of a run over the virtual interface and copy the logging in there,
// some thousand times, for minutes of compile time.
#if defined(__GNUC__)
#define ZANDIK_TEST_BUS_CALL [[gnu::noinline]]
#else
#define ZANDIK_TEST_BUS_CALL
#endif
struct RamBus : Bus {
  std::array<uint8_t, 65536> mem{};
  std::vector<std::pair<uint16_t, uint8_t>> outs;
  std::vector<uint16_t> ins;
  std::vector<uint16_t> reads;
  uint8_t inValue = 0;
  int calls = 0;

  ZANDIK_TEST_BUS_CALL uint8_t In(uint16_t port) override {
    ++calls;
    ins.push_back(port);
    return inValue;
  }
  ZANDIK_TEST_BUS_CALL void Out(uint16_t port, uint8_t v) override {
    ++calls;
    outs.emplace_back(port, v);
  }
  ZANDIK_TEST_BUS_CALL uint8_t Read(uint16_t a) override {
    ++calls;
    reads.push_back(a);
    return mem[a];
  }
  ZANDIK_TEST_BUS_CALL void Write(uint16_t a, uint8_t v) override {
    ++calls;
    mem[a] = v;
  }
};

// Every register and flip-flop of two CPUs, compared field by field.
inline bool SameState(const CPU& a, const CPU& b) {
  return a.A == b.A && a.F == b.F && a.B == b.B && a.C == b.C && a.D == b.D && a.E == b.E &&
         a.H == b.H && a.L == b.L && a.A_ == b.A_ && a.F_ == b.F_ && a.B_ == b.B_ && a.C_ == b.C_ &&
         a.D_ == b.D_ && a.E_ == b.E_ && a.H_ == b.H_ && a.L_ == b.L_ && a.IX == b.IX && a.IY == b.IY &&
         a.SP == b.SP && a.PC == b.PC && a.I == b.I && a.R == b.R && a.IFF1 == b.IFF1 &&
         a.IFF2 == b.IFF2 && a.IM == b.IM && a.Halted == b.Halted && a.eiPending == b.eiPending &&
         a.Bus == b.Bus && a.Cycles == b.Cycles && a.Q == b.Q;
}

// A CPU after Reset on a RamBus with a program at `org`, PC on it.
struct Machine {
  RamBus bus;
  CPU cpu;

  explicit Machine(std::initializer_list<uint8_t> program = {}, uint16_t org = 0x0100) {
    cpu.Bus = &bus;
    cpu.Reset();
    Load(org, program);
    cpu.PC = org;
  }
  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) bus.mem[at++] = b;
  }
  int Step() { return cpu.Step(); }
};

}  // namespace zandik::z80::testing
