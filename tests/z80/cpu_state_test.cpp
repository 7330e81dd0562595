// Reset, stepping, prefixes, R, HALT and interrupt acceptance.
#include <gtest/gtest.h>

#include <vector>

#include "test_bus.h"

namespace zandik::z80 {
namespace {

using testing::Machine;

// Each expected byte combines the sign bit, a zero flag, bits 5 and 3 copied from the value and a
// parity-even flag. For example, 0x28 has two set bits, so it keeps 0x28 and gains 0x04 to give
// 0x2C, while 0x01 has odd parity and yields 0x00.
TEST(Z80Flags, SzpTable) {
  const std::pair<int, int> cases[] = {{0x00, 0x44}, {0x01, 0x00}, {0x03, 0x04}, {0x28, 0x2C},
                                       {0x7F, 0x28}, {0x80, 0x80}, {0xFF, 0xAC}};
  for (auto [v, f] : cases) EXPECT_EQ(szpFlags[v], f) << "entry " << v;
}

// Every register is first set to a non-zero value so each expectation proves Reset overwrote it.
// AF and SP end at 0xFFFF, the rest end at zero, and Bus still refers to the machine's bus.
TEST(Z80State, ResetPowerOnValues) {
  Machine m;
  CPU& c = m.cpu;
  c.B = c.A_ = c.H_ = 0x12;
  c.IX = c.IY = 0x3456;
  c.PC = 0x1234;
  c.I = c.R = 7;
  c.IFF1 = c.IFF2 = c.Halted = c.eiPending = true;
  c.IM = 2;
  c.Cycles = 99;
  c.Reset();
  EXPECT_EQ(c.AF(), 0xFFFF);
  EXPECT_EQ(c.SP, 0xFFFF);
  EXPECT_EQ(c.BC(), 0);
  EXPECT_EQ(c.A_, 0);
  EXPECT_EQ(c.H_, 0);
  EXPECT_EQ(c.IX, 0);
  EXPECT_EQ(c.IY, 0);
  EXPECT_EQ(c.PC, 0);
  EXPECT_EQ(c.I, 0);
  EXPECT_EQ(c.R, 0);
  EXPECT_EQ(c.IM, 0);
  EXPECT_EQ(c.Cycles, 0u);
  EXPECT_EQ(c.Q, 0);
  EXPECT_FALSE(c.IFF1 || c.IFF2 || c.Halted || c.eiPending);
  EXPECT_EQ(c.Bus, &m.bus);
}

// The high byte of each 16-bit value lands in the first-named register and the low byte in the
// second, and the pair getters rebuild the same value.
TEST(Z80State, PairViews) {
  Machine m;
  CPU& c = m.cpu;
  c.setBC(0x1234);
  c.setDE(0x5678);
  c.setHL(0x9ABC);
  c.setAF(0xDEF0);
  EXPECT_EQ(c.B, 0x12);
  EXPECT_EQ(c.C, 0x34);
  EXPECT_EQ(c.D, 0x56);
  EXPECT_EQ(c.L, 0xBC);
  EXPECT_EQ(c.A, 0xDE);
  EXPECT_EQ(c.F, 0xF0);
  EXPECT_EQ(c.BC(), 0x1234);
  EXPECT_EQ(c.DE(), 0x5678);
  EXPECT_EQ(c.HL(), 0x9ABC);
  EXPECT_EQ(c.AF(), 0xDEF0);
}


// R rises once per opcode fetch, prefixes included, while operand bytes do not count. DD CB d xx
// counts 2 because d and the last byte are read as operands, and each LDIR step fetches ED and B0
// again, so 3 steps give 6.
TEST(Z80Refresh, CountsOpcodeFetchesOnly) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    int steps;
    uint8_t r0, r1;
  };
  const Case cases[] = {
      {"NOP", {0x00}, 1, 0x00, 0x01},
      {"LD A,n: operand leaves R", {0x3E, 0x12}, 1, 0x00, 0x01},
      {"low 7 bits wrap, bit 7 kept", {0x00}, 1, 0xFF, 0x80},
      {"CB xx", {0xCB, 0x00}, 1, 0x00, 0x02},
      {"ED xx", {0xED, 0x44}, 1, 0x00, 0x02},
      {"DD xx", {0xDD, 0x21, 0, 0}, 1, 0x00, 0x02},
      {"DD CB d xx", {0xDD, 0xCB, 0x05, 0x06}, 1, 0x00, 0x02},
      {"three prefixes", {0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12}, 1, 0x00, 0x04},
      {"LDIR over 3 bytes", {0xED, 0xB0}, 3, 0x00, 0x06},
  };
  for (const Case& k : cases) {
    Machine m;
    for (size_t i = 0; i < k.program.size(); ++i) m.bus.mem[0x100 + i] = k.program[i];
    // A BC of 3 only matters to LDIR, which repeats while BC is non-zero and so runs one iteration
    // in each of the three steps.
    m.cpu.setBC(3);
    m.cpu.R = k.r0;
    for (int i = 0; i < k.steps; ++i) m.Step();
    EXPECT_EQ(m.cpu.R, k.r1) << k.name;
  }
}

// The untouched bytes execute as NOPs. 200 increments wrap the low 7 bits to 200 mod 128 = 0x48,
// and bit 7 of the start value stays set, giving 0xC8.
TEST(Z80Refresh, TwoHundredNopsKeepBit7) {
  Machine m;
  m.cpu.R = 0x80;
  for (int i = 0; i < 200; ++i) m.Step();
  EXPECT_EQ(m.cpu.R, 0xC8);
}

// LD R,A stores 0x80 with all eight bits, replacing the increments from its own two fetches; the
// three NOPs then add 1 each, giving 0x83.
TEST(Z80Refresh, LdRAWritesAllEightBits) {
  Machine m({0xED, 0x4F, 0x00, 0x00, 0x00});
  m.cpu.A = 0x80;
  for (int i = 0; i < 4; ++i) m.Step();
  EXPECT_EQ(m.cpu.R, 0x83);
}

// Three prefixes at 4 cycles plus 10 for LD IY,nn make 22. Only the final FD selects the index
// register, so IX keeps 0xAAAA and PC moves past all six bytes.
TEST(Z80Prefix, LastPrefixDecidesAndEachCostsFour) {
  Machine m({0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12});
  m.cpu.IX = 0xAAAA;
  EXPECT_EQ(m.Step(), 22);
  EXPECT_EQ(m.cpu.IY, 0x1234);
  EXPECT_EQ(m.cpu.IX, 0xAAAA);
  EXPECT_EQ(m.cpu.PC, 0x0106);
}

// The DD prefix adds its 4 cycles to the 8 of NEG without changing what the ED instruction does:
// 0x01 negates to 0xFF.
TEST(Z80Prefix, IndexPrefixBeforeEdOnlyAddsItsCost) {
  Machine m({0xDD, 0xED, 0x44});
  m.cpu.A = 0x01;
  EXPECT_EQ(m.Step(), 12);
  EXPECT_EQ(m.cpu.A, 0xFF);
}

TEST(Z80Prefix, EndlessPrefixesStillReturnFromStep) {
  Machine m;
  // With memory full of DD bytes, a single Step stops after maxPrefixRun prefixes, charging 4
  // cycles and one R increment for each.
  m.bus.mem.fill(0xDD);
  m.cpu.PC = 0;
  const int cycles = m.Step();
  EXPECT_EQ(cycles, 4 * CPU::maxPrefixRun);
  EXPECT_EQ(m.cpu.PC, CPU::maxPrefixRun);
  EXPECT_EQ(m.cpu.R, CPU::maxPrefixRun & 0x7F);

  // A run cut at the limit still executes its instruction with the last prefix.
  Machine n;
  // A run longer than the limit spans several Step calls, yet the FD reached last still makes LD
  // IY,nn write IY and leave IX at zero. The total is 4 for each of the maxPrefixRun + 11 prefixes
  // plus 10 for the load.
  for (int i = 0; i < CPU::maxPrefixRun + 10; ++i) n.bus.mem[i] = 0xDD;
  n.bus.mem[CPU::maxPrefixRun + 10] = 0xFD;
  n.Load(CPU::maxPrefixRun + 11, {0x21, 0x34, 0x12});
  n.cpu.PC = 0;
  int total = 0;
  while (n.cpu.PC != CPU::maxPrefixRun + 14) total += n.Step();
  EXPECT_EQ(n.cpu.IY, 0x1234);
  EXPECT_EQ(n.cpu.IX, 0);
  EXPECT_EQ(total, 4 * (CPU::maxPrefixRun + 11) + 10);
}

// HALT leaves PC on its own byte at 0x0100; each later step while halted costs 4 cycles and one R
// increment and makes no bus call.
TEST(Z80Halt, IdlesUntilAnInterrupt) {
  Machine m({0x76});
  EXPECT_EQ(m.Step(), 4);
  EXPECT_TRUE(m.cpu.Halted);
  EXPECT_EQ(m.cpu.PC, 0x0100);
  const int calls = m.bus.calls;
  const uint8_t r = m.cpu.R;
  const uint64_t cycles = m.cpu.Cycles;
  EXPECT_EQ(m.Step(), 4);
  EXPECT_EQ(m.cpu.Cycles, cycles + 4);
  EXPECT_EQ(m.cpu.R, r + 1);
  EXPECT_EQ(m.bus.calls, calls);
  EXPECT_EQ(m.cpu.PC, 0x0100);
}

// Idling to a cycle count in one call ends exactly where the 4-cycle halted steps
// would: the first count at or past the target, R advanced once per step with bit 7
// kept and its low bits wrapping, eiPending cleared by the first step, no bus access.
TEST(Z80Halt, IdleUntilMatchesRepeatedSteps) {
  struct Case {
    const char* what;
    bool halted, eiPending;
    uint8_t r;
    uint64_t cycles, until;
  };
  // In the case with many turns of R the target lies 3586 cycles ahead, reached after 897 steps of
  // 4 (3588 cycles). The low bits of R go from 1 to (1 + 897) mod 128 = 2, so 0x81 becomes 0x82.
  const Case cases[] = {
      {"one cycle short of a step", true, false, 0x00, 100, 101},
      {"exactly one step", true, false, 0x05, 100, 104},
      {"just past one step", true, false, 0x05, 100, 105},
      {"target already reached", true, true, 0x05, 104, 104},
      {"target behind", true, false, 0x05, 104, 50},
      {"R wraps from 127, bit 7 kept", true, false, 0xFE, 0, 40},
      {"R with bit 7 clear wraps too", true, false, 0x7C, 7, 400},
      {"a whole frame of idling", true, false, 0xC3, 12345, 12345 + 50688},
      {"many turns of R", true, false, 0x81, 3, 3 + 4 * 128 * 7 + 2},
      {"EI just before: the first step clears it", true, true, 0x10, 0, 8},
      {"not halted: nothing to do", false, true, 0x10, 0, 400},
      {"counter near the top", true, false, 0x22, ~uint64_t{0} - 1000, ~uint64_t{0} - 3},
  };
  for (const Case& c : cases) {
    Machine m({0x76});
    m.cpu.Halted = c.halted;
    m.cpu.eiPending = c.eiPending;
    m.cpu.R = c.r;
    m.cpu.Cycles = c.cycles;
    m.cpu.IFF1 = true;
    CPU stepped = m.cpu;
    // steps sums the cycles each Step returns, not a count of steps. The loop runs only while
    // halted and below the target, so a target already reached or behind, or a CPU that is not
    // halted, sums to zero.
    uint64_t steps = 0;
    while (stepped.Halted && stepped.Cycles < c.until) steps += static_cast<uint64_t>(stepped.Step());
    EXPECT_EQ(m.cpu.IdleUntil(c.until), steps) << c.what;
    EXPECT_TRUE(testing::SameState(m.cpu, stepped))
        << c.what << ": R " << int(m.cpu.R) << " vs " << int(stepped.R) << ", cycles "
        << m.cpu.Cycles << " vs " << stepped.Cycles;
    EXPECT_EQ(m.bus.calls, 0) << c.what;
  }
}

// The DD prefix costs 4 and HALT costs 4; PC is left on the HALT byte at 0x0101, not on the
// prefix.
TEST(Z80Halt, PrefixedHaltStopsOnTheHaltByte) {
  Machine m({0xDD, 0x76});
  EXPECT_EQ(m.Step(), 8);
  EXPECT_TRUE(m.cpu.Halted);
  EXPECT_EQ(m.cpu.PC, 0x0101);
}

// The NMI pushes 0x0101, the address past the HALT, with the high byte at 0x7FFF and the low byte
// at 0x7FFE, then jumps to 0x0066 in 11 cycles. The RETN there takes 14 cycles.
TEST(Z80Halt, NmiReturnsPastTheHalt) {
  Machine m({0x76});
  m.Load(0x0066, {0xED, 0x45});
  m.cpu.SP = 0x8000;
  m.Step();
  const uint64_t before = m.cpu.Cycles;
  m.cpu.NMI();
  EXPECT_FALSE(m.cpu.Halted);
  EXPECT_EQ(m.cpu.PC, 0x0066);
  EXPECT_EQ(m.cpu.Cycles, before + 11);
  EXPECT_EQ(m.bus.mem[0x7FFF], 0x01);
  EXPECT_EQ(m.bus.mem[0x7FFE], 0x01);
  EXPECT_EQ(m.Step(), 14);
  EXPECT_EQ(m.cpu.PC, 0x0101);
}

// IFF1 is clear in the fresh machine, so IRQ returns false and the HALT stays in place.
TEST(Z80Halt, RefusedIrqLeavesItHalted) {
  Machine m({0x76});
  m.Step();
  EXPECT_FALSE(m.cpu.IRQ(0xFF));
  EXPECT_TRUE(m.cpu.Halted);
  EXPECT_EQ(m.cpu.PC, 0x0100);
}

// Once HALT has run after EI the delay is over and the IRQ is taken, pushing 0x0102, one past the
// HALT at 0x0101.
TEST(Z80Halt, IrqReturnsPastTheHalt) {
  Machine m({0xFB, 0x76});
  m.cpu.SP = 0x8000;
  m.Step();
  m.Step();
  ASSERT_TRUE(m.cpu.IRQ(0xFF));
  EXPECT_FALSE(m.cpu.Halted);
  EXPECT_EQ(m.cpu.pop(), 0x0102);
}

// An IRQ tried right after EI returns false and changes nothing. After the following NOP it is
// accepted, clears both IFF flags and goes to 0x0038 in the reset IM 0.
TEST(Z80Interrupt, EiDelaysAcceptanceByOneInstruction) {
  Machine m({0xFB, 0x00, 0x00});
  m.cpu.SP = 0x8000;
  m.Step();
  EXPECT_TRUE(m.cpu.IFF1 && m.cpu.IFF2 && m.cpu.eiPending);
  const CPU before = m.cpu;
  EXPECT_FALSE(m.cpu.IRQ(0xFF));
  EXPECT_TRUE(testing::SameState(before, m.cpu));
  m.Step();
  EXPECT_TRUE(m.cpu.IRQ(0xFF));
  EXPECT_FALSE(m.cpu.IFF1 || m.cpu.IFF2);
  EXPECT_EQ(m.cpu.PC, 0x0038);
}

// The second EI starts the delay again, so only the IRQ after the NOP is accepted.
TEST(Z80Interrupt, EiAfterEiDelaysAgain) {
  Machine m({0xFB, 0xFB, 0x00});
  m.Step();
  m.Step();
  EXPECT_FALSE(m.cpu.IRQ(0xFF));
  m.Step();
  EXPECT_TRUE(m.cpu.IRQ(0xFF));
}

// eiPending is forced true before DI runs; DI still clears both IFF flags, so the IRQ after the
// NOP is refused.
TEST(Z80Interrupt, DiBlocksAndKeepsEiPending) {
  Machine m({0xFB, 0xF3, 0x00});
  m.Step();
  m.cpu.eiPending = true;
  m.Step();
  EXPECT_FALSE(m.cpu.IFF1 || m.cpu.IFF2);
  m.Step();
  EXPECT_FALSE(m.cpu.IRQ(0xFF));
}

// In IM 0 and IM 1 the data byte is ignored and the jump goes to 0x0038 in 13 cycles. In IM 2 the
// vector is read at I*256 + data: data 0x35 reads 0xEF,0xBE at 0x1235, giving 0xBEEF, and data
// 0x34 gives 0xEFAD, each in 19 cycles.
TEST(Z80Interrupt, Modes) {
  struct Case {
    uint8_t im, data;
    uint16_t pc;
    int cycles;
  };
  const Case cases[] = {{0, 0x00, 0x0038, 13}, {0, 0xC7, 0x0038, 13}, {1, 0x12, 0x0038, 13},
                        {2, 0x35, 0xBEEF, 19}, {2, 0x34, 0xEFAD, 19}};
  for (const Case& k : cases) {
    Machine m;
    m.cpu.SP = 0x8000;
    m.cpu.IM = k.im;
    m.cpu.I = 0x12;
    m.cpu.IFF1 = m.cpu.IFF2 = true;
    m.Load(0x1234, {0xAD, 0xEF, 0xBE});
    ASSERT_TRUE(m.cpu.IRQ(k.data));
    EXPECT_EQ(m.cpu.PC, k.pc) << "IM " << int(k.im) << " data " << int(k.data);
    EXPECT_EQ(m.cpu.Cycles, uint64_t(k.cycles));
    EXPECT_EQ(m.cpu.SP, 0x7FFE);
    EXPECT_EQ(m.cpu.pop(), 0x0100);
  }
}

TEST(Z80Interrupt, NmiKeepsIff1InIff2) {
  // NMI handler: LD A,I then RETN.
  Machine m({0x00});
  m.Load(0x0066, {0xED, 0x57, 0xED, 0x45});
  m.cpu.SP = 0x8000;
  m.cpu.IFF1 = m.cpu.IFF2 = true;
  m.cpu.IM = 1;
  m.cpu.eiPending = true;
  m.cpu.NMI();
  EXPECT_FALSE(m.cpu.IFF1);
  EXPECT_TRUE(m.cpu.IFF2);
  EXPECT_TRUE(m.cpu.eiPending);
  EXPECT_EQ(m.cpu.IM, 1);
  m.Step();
  EXPECT_TRUE(m.cpu.F & FlagPV);
  m.Step();
  EXPECT_TRUE(m.cpu.IFF1);
  EXPECT_EQ(m.cpu.PC, 0x0100);
}

// PUSH BC from SP 0x0001 stores the high byte at 0x0000 and the low byte at 0xFFFF, wrapping SP to
// 0xFFFF; POP DE wraps it back to 0x0001.
TEST(Z80Stack, PushAndPopWrap) {
  Machine m({0xC5, 0xD1});
  m.cpu.setBC(0xABCD);
  m.cpu.SP = 0x0001;
  m.Step();
  EXPECT_EQ(m.bus.mem[0x0000], 0xAB);
  EXPECT_EQ(m.bus.mem[0xFFFF], 0xCD);
  EXPECT_EQ(m.cpu.SP, 0xFFFF);
  m.Step();
  EXPECT_EQ(m.cpu.DE(), 0xABCD);
  EXPECT_EQ(m.cpu.SP, 0x0001);
}

// The selector-driven helpers the decoders share, called directly.
TEST(Z80Helpers, SelectorsAndConditions) {
  Machine m;
  CPU& c = m.cpu;
  c.setHL(0x1234);
  c.IX = 0x5678;
  c.IY = 0x9ABC;
  // The first argument picks the high half with 4 and the low half with 5, and the second picks
  // HL, IX or IY with 0, 1 or 2, giving H 0x12, IXL 0x78 and IYH 0x9A.
  EXPECT_EQ(c.getr(4, 0), 0x12);
  EXPECT_EQ(c.getr(5, 1), 0x78);
  EXPECT_EQ(c.getr(4, 2), 0x9A);
  c.setr(5, 2, 0x00);
  EXPECT_EQ(c.IY, 0x9A00);
  c.setr(4, 1, 0xFF);
  EXPECT_EQ(c.IX, 0xFF78);
  EXPECT_EQ(c.HL(), 0x1234);
  EXPECT_EQ(c.rp(2, 1), 0xFF78);
  c.setrp(3, 0, 0x4321);
  EXPECT_EQ(c.SP, 0x4321);
  c.sethlx(2, 0x0102);
  EXPECT_EQ(c.hlx(2), 0x0102);

  // disp: no read and no cycles for HL; a signed byte and 5 cycles otherwise.
  c.PC = 0x0200;
  m.bus.mem[0x0200] = 0xFF;
  // Selector 0 returns HL without a read or any cycles. Selector 1 reads 0xFF as -1, giving 0xFF78
  // - 1 = 0xFF77, advances PC by one and charges 5 cycles.
  EXPECT_EQ(c.disp(0), 0x1234);
  EXPECT_EQ(c.PC, 0x0200);
  EXPECT_EQ(c.Cycles, 0u);
  EXPECT_EQ(c.disp(1), 0xFF77);
  EXPECT_EQ(c.PC, 0x0201);
  EXPECT_EQ(c.Cycles, 5u);

  // Conditions NZ Z NC C PO PE P M against single flags.
  const std::pair<uint8_t, uint8_t> flags[] = {{0x00, 0b01010101}, {FlagZ, 0b01010110},
                                               {FlagC, 0b01011001}, {FlagPV, 0b01100101},
                                               {FlagS, 0b10010101}};
  // Bit cc of holds is set when condition cc must hold. With F zero, NZ, NC, PO and P hold
  // (0b01010101); setting only Z moves bit 0 to bit 1.
  for (auto [f, holds] : flags) {
    c.F = f;
    for (int cc = 0; cc < 8; ++cc) EXPECT_EQ(c.cond(cc), bool(holds >> cc & 1)) << "F " << int(f) << " cc " << cc;
  }

  // exec runs an opcode fetched elsewhere with the given selector.
  Machine e({0x34, 0x12});
  // Opcode 0x21 with selector 2 loads IY from the bytes at the machine's PC; a total of 10 cycles
  // shows that exec adds no prefix cost.
  e.cpu.exec(0x21, 2);
  EXPECT_EQ(e.cpu.IY, 0x1234);
  EXPECT_EQ(e.cpu.Cycles, 10u);
}

}  // namespace
}  // namespace zandik::z80
