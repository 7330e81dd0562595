// The CB and ED pages and the block instructions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_bus.h"

namespace zandik::z80 {
namespace {

using testing::Machine;

// Formats a byte as two upper-case hex digits, such as "0x45", so that register and flag checks
// compared through it print readable values when they fail.
std::string Hex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// Each case runs one CB opcode on A. For example, RR of 0x01 with no carry in gives 0x00, carry
// out 0x01, Z 0x40 and even parity 0x04, so F is 0x45. SRL of 0x50 gives 0x28, whose bits 5 and 3
// become Y and X, and its even parity adds P, so F is 0x2C.
TEST(Z80CB, RotationsAndShifts) {
  struct Case {
    const char* name;
    uint8_t op, v, f, want, wantF;
  };
  // The CB opcodes on A (z = 7).
  const Case cases[] = {
      {"RLC", 0x07, 0x80, 0x00, 0x01, 0x01}, {"RRC", 0x0F, 0x01, 0x00, 0x80, 0x81},
      {"RL with carry in", 0x17, 0x00, 0x01, 0x01, 0x00}, {"RR", 0x1F, 0x01, 0x00, 0x00, 0x45},
      {"SLA", 0x27, 0x81, 0x00, 0x02, 0x01}, {"SRA keeps bit 7", 0x2F, 0x81, 0x00, 0xC0, 0x85},
      {"SLL sets bit 0", 0x37, 0x80, 0x00, 0x01, 0x01}, {"SRL", 0x3F, 0x01, 0x00, 0x00, 0x45},
      {"SRL Y and X from result", 0x3F, 0x50, 0x00, 0x28, 0x2C},
  };
  for (const Case& k : cases) {
    Machine m({0xCB, k.op});
    m.cpu.A = k.v;
    m.cpu.F = k.f;
    EXPECT_EQ(m.Step(), 8) << k.name;
    EXPECT_EQ(Hex(m.cpu.A), Hex(k.want)) << k.name;
    EXPECT_EQ(Hex(m.cpu.F), Hex(k.wantF)) << k.name;
  }
}

// BIT sets H, and sets Z and P/V together when the bit is clear. Y and X come from B for the
// register form, from the byte read for (HL), and from the high byte of IX+5 (0x28) for the
// indexed form. For example, BIT 5,(HL) on 0x20 with F = 0xFF gives H 0x10, Y 0x20 and the kept
// carry 0x01, so F is 0x31.
TEST(Z80CB, BitTestFlags) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    uint8_t value, f, wantF;
  };
  // The value sits in B and at (HL) = 0x4000 and (IX+5) = 0x2805.
  const Case cases[] = {
      {"BIT 0,B clear bit", {0xCB, 0x40}, 0x28, 0x00, 0x7C},
      {"BIT 3,B set bit keeps C", {0xCB, 0x58}, 0x08, 0x01, 0x19},
      {"BIT 7,B sets S", {0xCB, 0x78}, 0x80, 0x00, 0x90},
      {"BIT 7,(HL) Y and X from the byte", {0xCB, 0x7E}, 0x80, 0x00, 0x90},
      {"BIT 5,(HL)", {0xCB, 0x6E}, 0x20, 0xFF, 0x31},
      {"BIT 0,(IX+5) Y and X from the address high byte", {0xDD, 0xCB, 0x05, 0x46}, 0x00, 0x00, 0x7C},
      {"BIT 7,(IX+5)", {0xDD, 0xCB, 0x05, 0x7E}, 0xFF, 0x00, 0xB8},
  };
  for (const Case& k : cases) {
    Machine m;
    for (size_t i = 0; i < k.program.size(); ++i) m.bus.mem[0x100 + i] = k.program[i];
    m.cpu.B = k.value;
    m.cpu.setHL(0x4000);
    m.cpu.IX = 0x2800;
    // Both memory operands hold the same value, so every case tests the same byte whichever
    // address its form reads.
    m.bus.mem[0x4000] = m.bus.mem[0x2805] = k.value;
    m.cpu.F = k.f;
    m.Step();
    EXPECT_EQ(Hex(m.cpu.F), Hex(k.wantF)) << k.name;
    // BIT must leave its operand, and every place that could hold it, unchanged.
    EXPECT_EQ(m.bus.mem[0x4000], k.value) << k.name;
    EXPECT_EQ(m.bus.mem[0x2805], k.value) << k.name;
    EXPECT_EQ(m.cpu.B, k.value) << k.name;
  }
}

// In DD CB d op, the low three bits of op select a register: 0 is B, 4 is H, 5 is L and 7 is A.
// That register receives a copy of the result written to (IX+d). A selector of 6 writes only to
// memory.
TEST(Z80CB, IndexedFormsCopyIntoPlainRegisters) {
  struct Case {
    const char* name;
    uint8_t op, before, after;
    int reg;  // register that receives the copy, -1 for none
  };
  const Case cases[] = {
      {"RLC (IX+5) and B", 0x00, 0x81, 0x03, 0},
      {"SET 0,(IX+5) and H", 0xC4, 0x80, 0x81, 4},
      {"RES 7,(IX+5) and L", 0xBD, 0xFF, 0x7F, 5},
      {"SRL (IX+5) and A", 0x3F, 0x02, 0x01, 7},
      {"RLC (IX+5) only", 0x06, 0x40, 0x80, -1},
  };
  for (const Case& k : cases) {
    Machine m({0xDD, 0xCB, 0x05, k.op});
    m.cpu.IX = 0x2000;
    m.bus.mem[0x2005] = k.before;
    const CPU before = m.cpu;
    EXPECT_EQ(m.Step(), 27) << k.name;
    EXPECT_EQ(Hex(m.bus.mem[0x2005]), Hex(k.after)) << k.name;
    // Index 6 is left out because it names the memory operand, not a register. H and L must change
    // only as a copy of the result and must never take part of IX.
    for (int r : {0, 1, 2, 3, 4, 5, 7}) {
      const uint8_t want = r == k.reg ? k.after : before.getr(r, 0);
      EXPECT_EQ(Hex(m.cpu.getr(r, 0)), Hex(want)) << k.name << " register " << r;
    }
    EXPECT_EQ(m.cpu.IX, 0x2000) << k.name;
  }
}

// CB FE (SET 7,(HL)) turns 0x01 into 0x81, and CB 86 (RES 0,(HL)) then turns it into 0x80. Neither
// touches F.
TEST(Z80CB, PlainSetResOnHL) {
  Machine m({0xCB, 0xFE, 0xCB, 0x86});
  m.cpu.setHL(0x4000);
  m.bus.mem[0x4000] = 0x01;
  m.cpu.F = 0x00;
  EXPECT_EQ(m.Step(), 15);
  EXPECT_EQ(m.bus.mem[0x4000], 0x81);
  m.Step();
  EXPECT_EQ(m.bus.mem[0x4000], 0x80);
  EXPECT_EQ(m.cpu.F, 0x00);
}

// The program is IN (C), OUT (C),0, IN A,(C) and OUT (C),H. The port is the full BC, 0x1234. IN
// (C) changes only the flags: for input 0 with carry in, F is Z 0x40, P 0x04 and the kept C 0x01,
// which gives 0x45.
TEST(Z80ED, PortInputAndOutputThroughC) {
  Machine m({0xED, 0x70, 0xED, 0x71, 0xED, 0x78, 0xED, 0x61});
  m.cpu.setBC(0x1234);
  m.cpu.A = 0x55;
  m.cpu.H = 0x66;
  m.cpu.F = 0x01;
  m.bus.inValue = 0x00;
  m.Step();
  EXPECT_EQ(Hex(m.cpu.F), Hex(0x45));
  EXPECT_EQ(m.cpu.A, 0x55);
  EXPECT_EQ(m.cpu.BC(), 0x1234);
  m.Step();
  m.bus.inValue = 0x80;
  m.Step();
  EXPECT_EQ(m.cpu.A, 0x80);
  EXPECT_EQ(Hex(m.cpu.F), Hex(0x81));
  m.Step();
  ASSERT_EQ(m.bus.outs.size(), 2u);
  EXPECT_EQ(m.bus.outs[0], (std::pair<uint16_t, uint8_t>{0x1234, 0x00}));
  EXPECT_EQ(m.bus.outs[1], (std::pair<uint16_t, uint8_t>{0x1234, 0x66}));
  const std::vector<uint16_t> ins = {0x1234, 0x1234};
  EXPECT_EQ(m.bus.ins, ins);
}

TEST(Z80ED, InterruptModes) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0x46, 0}, {0x4E, 0}, {0x66, 0}, {0x6E, 0},
                                               {0x56, 1}, {0x76, 1}, {0x5E, 2}, {0x7E, 2}};
  for (auto [op, mode] : cases) {
    Machine m({0xED, op});
    // The mode is set first to a value different from the expected one (1, or 2 when 1 is
    // expected), so an opcode that changed nothing would fail.
    m.cpu.IM = 1 + (mode == 1);
    EXPECT_EQ(m.Step(), 8);
    EXPECT_EQ(m.cpu.IM, mode) << "ED " << Hex(op);
  }
}

// These opcodes include 0xA4 and 0xBC, which sit beside the block instructions but are not among
// them. Each acts as an 8-cycle two-byte no-op, and R counts its two opcode fetches.
TEST(Z80ED, NopsChangeOnlyPcAndR) {
  for (uint8_t op : {0x77, 0x7F, 0x00, 0xA4, 0xFF, 0x80, 0xBC, 0xC0}) {
    Machine m({0xED, op});
    m.cpu.setBC(0x1111);
    m.cpu.setHL(0x2222);
    CPU want = m.cpu;
    EXPECT_EQ(m.Step(), 8) << "ED " << Hex(op);
    want.PC = 0x102;
    want.R = 2;
    want.Cycles = 8;
    EXPECT_TRUE(testing::SameState(want, m.cpu)) << "ED " << Hex(op);
  }
}

TEST(Z80ED, InterruptAndRefreshRegisterLoads) {
  Machine m({0xED, 0x47, 0xED, 0x57, 0xED, 0x5F});
  m.cpu.A = 0x80;
  m.cpu.F = 0x01;
  m.Step();
  EXPECT_EQ(m.cpu.I, 0x80);
  m.cpu.A = 0;
  m.Step();
  EXPECT_EQ(m.cpu.A, 0x80);
  EXPECT_EQ(Hex(m.cpu.F), Hex(0x81));
  m.cpu.IFF2 = true;
  m.cpu.R = 0x00;
  m.Step();
  EXPECT_EQ(m.cpu.A, 0x02);  // R after both fetches of ED 5F
  EXPECT_EQ(Hex(m.cpu.F), Hex(0x05));
}

// RRD then RLD on the same operands undo each other. RRD gives A = 0x16 (odd parity, so only the
// carry is left in F) and (HL) = 0x25. RLD restores 0x12 and 0x56, and 0x12's even parity sets P.
TEST(Z80ED, DigitRotations) {
  Machine m({0xED, 0x67, 0xED, 0x6F});
  m.cpu.setHL(0x5000);
  m.bus.mem[0x5000] = 0x56;
  m.cpu.A = 0x12;
  m.cpu.F = 0x01;
  m.Step();  // RRD
  EXPECT_EQ(m.cpu.A, 0x16);
  EXPECT_EQ(m.bus.mem[0x5000], 0x25);
  EXPECT_EQ(Hex(m.cpu.F), Hex(0x01));
  m.Step();  // RLD
  EXPECT_EQ(m.cpu.A, 0x12);
  EXPECT_EQ(m.bus.mem[0x5000], 0x56);
  EXPECT_EQ(Hex(m.cpu.F), Hex(0x05));
}

// Words go to memory low byte first, so SP 0xBEEF is stored as EF, BE. The ED forms of the loads
// into BC and HL read it back.
TEST(Z80ED, SixteenBitLoadsThroughMemory) {
  Machine m({0xED, 0x73, 0x00, 0x60, 0xED, 0x4B, 0x00, 0x60, 0xED, 0x6B, 0x00, 0x60});
  m.cpu.SP = 0xBEEF;
  m.Step();
  EXPECT_EQ(m.bus.mem[0x6000], 0xEF);
  EXPECT_EQ(m.bus.mem[0x6001], 0xBE);
  m.Step();
  EXPECT_EQ(m.cpu.BC(), 0xBEEF);
  m.Step();
  EXPECT_EQ(m.cpu.HL(), 0xBEEF);
}

// LDI keeps S, Z and C, clears H and N, and sets P/V while BC is not yet zero. Y and X come from
// the copied byte plus A: 0x0A has bit 1 (Y 0x20) and bit 3 (X 0x08).
TEST(Z80Block, TransferFlagsAndRepeats) {
  Machine ldi({0xED, 0xA0});
  ldi.cpu.A = 0x00;
  ldi.cpu.F = 0xC1;
  ldi.cpu.setHL(0x4000);
  ldi.cpu.setDE(0x5000);
  ldi.cpu.setBC(2);
  ldi.bus.mem[0x4000] = 0x0A;
  EXPECT_EQ(ldi.Step(), 16);
  EXPECT_EQ(ldi.bus.mem[0x5000], 0x0A);
  EXPECT_EQ(Hex(ldi.cpu.F), Hex(0xC1 | 0x28 | 0x04));
  EXPECT_EQ(ldi.cpu.HL(), 0x4001);
  EXPECT_EQ(ldi.cpu.DE(), 0x5001);
  EXPECT_EQ(ldi.cpu.BC(), 1);

  Machine one({0xED, 0xB0});
  one.cpu.setBC(1);
  EXPECT_EQ(one.Step(), 16);
  EXPECT_FALSE(one.cpu.F & FlagPV);
  EXPECT_EQ(one.cpu.PC, 0x0102);

  // Each Step runs one pass. A repeating pass takes 21 cycles and sets PC back to the ED byte; the
  // final pass takes 16 cycles. R is 6 after three passes of two opcode fetches each.
  Machine ldir({0xED, 0xB0});
  ldir.cpu.setHL(0x4000);
  ldir.cpu.setDE(0x5000);
  ldir.cpu.setBC(3);
  ldir.Load(0x4000, {1, 2, 3});
  EXPECT_EQ(ldir.Step(), 21);
  EXPECT_EQ(ldir.cpu.PC, 0x0100);
  EXPECT_EQ(ldir.Step(), 21);
  EXPECT_EQ(ldir.Step(), 16);
  EXPECT_EQ(ldir.cpu.PC, 0x0102);
  EXPECT_EQ(ldir.bus.mem[0x5002], 3);
  EXPECT_EQ(ldir.cpu.R, 6);

  Machine lddr({0xED, 0xB8});
  lddr.cpu.setHL(0x4001);
  lddr.cpu.setDE(0x5001);
  lddr.cpu.setBC(2);
  lddr.Load(0x4000, {7, 8});
  lddr.Step();
  lddr.Step();
  EXPECT_EQ(lddr.bus.mem[0x5000], 7);
  EXPECT_EQ(lddr.bus.mem[0x5001], 8);
  EXPECT_EQ(lddr.cpu.HL(), 0x3FFF);
  EXPECT_EQ(lddr.cpu.DE(), 0x4FFF);
}

// With BC 0, the first decrement wraps BC to 0xFFFF, so the copy repeats 65536 times before BC
// reaches 0 again. The cap of 70000 steps only stops a loop that never ends.
TEST(Z80Block, TransferFromZeroCountRunsTheFullCircle) {
  Machine m({0xED, 0xB0});
  m.cpu.setHL(0x8000);
  m.cpu.setDE(0x8000);
  m.cpu.setBC(0);
  int steps = 0;
  while (m.cpu.PC == 0x0100 && steps < 70000) {
    m.Step();
    ++steps;
  }
  EXPECT_EQ(steps, 65536);
  EXPECT_EQ(m.cpu.BC(), 0);
}

// CPI computes 0x10 minus 0x01, which is 0x0F. The low-nibble borrow sets H, and N is set. Y and X
// come from 0x0F minus H, which is 0x0E: bit 1 gives Y, and bit 3 gives X.
TEST(Z80Block, SearchFlagsAndStops) {
  Machine cpi({0xED, 0xA1});
  cpi.cpu.A = 0x10;
  cpi.cpu.F = 0x01;
  cpi.cpu.setHL(0x4000);
  cpi.cpu.setBC(5);
  cpi.bus.mem[0x4000] = 0x01;
  EXPECT_EQ(cpi.Step(), 16);
  EXPECT_EQ(Hex(cpi.cpu.F), Hex(0x3A | 0x04 | 0x01));
  EXPECT_EQ(cpi.cpu.A, 0x10);
  EXPECT_EQ(cpi.cpu.HL(), 0x4001);
  EXPECT_EQ(cpi.cpu.BC(), 4);

  // CPIR stops on the first match with Z set, PC past the instruction.
  Machine cpir({0xED, 0xB1});
  cpir.cpu.A = 0x33;
  cpir.cpu.setHL(0x4000);
  cpir.cpu.setBC(10);
  cpir.Load(0x4000, {0x11, 0x22, 0x33, 0x44});
  EXPECT_EQ(cpir.Step(), 21);
  EXPECT_EQ(cpir.Step(), 21);
  EXPECT_EQ(cpir.Step(), 16);
  EXPECT_EQ(cpir.cpu.PC, 0x0102);
  EXPECT_TRUE(cpir.cpu.F & FlagZ);
  EXPECT_TRUE(cpir.cpu.F & FlagPV);
  EXPECT_EQ(cpir.cpu.HL(), 0x4003);
  EXPECT_EQ(cpir.cpu.BC(), 7);

  // CPDR without a match ends when BC runs out.
  Machine cpdr({0xED, 0xB9});
  // Memory at 0x4001 and 0x4000 is zero, so 0xFF never matches and both passes run.
  cpdr.cpu.A = 0xFF;
  cpdr.cpu.setHL(0x4001);
  cpdr.cpu.setBC(2);
  EXPECT_EQ(cpdr.Step(), 21);
  EXPECT_EQ(cpdr.Step(), 16);
  EXPECT_FALSE(cpdr.cpu.F & (FlagZ | FlagPV));
  EXPECT_EQ(cpdr.cpu.HL(), 0x3FFF);
}

// OTIR decrements B before each output, so the ports seen are 0x0110 and then 0x0010. INIR shows
// the port with B before its decrement: 0x0210, then 0x0110.
TEST(Z80Block, InputAndOutput) {
  Machine otir({0xED, 0xB3});
  otir.cpu.setBC(0x0210);
  otir.cpu.setHL(0x4000);
  otir.cpu.F = 0x00;
  otir.Load(0x4000, {0xAA, 0x80});
  EXPECT_EQ(otir.Step(), 21);
  EXPECT_EQ(otir.Step(), 16);
  ASSERT_EQ(otir.bus.outs.size(), 2u);
  EXPECT_EQ(otir.bus.outs[0], (std::pair<uint16_t, uint8_t>{0x0110, 0xAA}));
  EXPECT_EQ(otir.bus.outs[1], (std::pair<uint16_t, uint8_t>{0x0010, 0x80}));
  EXPECT_EQ(Hex(otir.cpu.F), Hex(0x42));  // Z, and N from bit 7 of the last byte
  EXPECT_EQ(otir.cpu.HL(), 0x4002);

  Machine inir({0xED, 0xB2});
  inir.cpu.setBC(0x0210);
  inir.cpu.setHL(0x4000);
  inir.cpu.F = 0x01;
  inir.bus.inValue = 0x5A;
  EXPECT_EQ(inir.Step(), 21);
  EXPECT_EQ(Hex(inir.cpu.F), Hex(0x01));
  EXPECT_EQ(inir.Step(), 16);
  const std::vector<uint16_t> ports = {0x0210, 0x0110};
  EXPECT_EQ(inir.bus.ins, ports);
  EXPECT_EQ(inir.bus.mem[0x4000], 0x5A);
  EXPECT_EQ(inir.bus.mem[0x4001], 0x5A);
  EXPECT_EQ(Hex(inir.cpu.F), Hex(0x41));

  Machine ind({0xED, 0xAA});
  ind.cpu.setBC(0x2910);
  ind.cpu.setHL(0x4000);
  ind.cpu.F = 0x00;
  ind.bus.inValue = 0x80;
  EXPECT_EQ(ind.Step(), 16);
  EXPECT_EQ(ind.cpu.HL(), 0x3FFF);
  EXPECT_EQ(Hex(ind.cpu.F), Hex(0x2A));  // B = 0x28: Y and X from B, N from the byte
}

}  // namespace
}  // namespace zandik::z80
