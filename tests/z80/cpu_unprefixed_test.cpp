// Unprefixed opcodes, the ALU helpers and the DD/FD-indexed forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_bus.h"

namespace zandik::z80 {
namespace {

using testing::Machine;

// Formats a value as "0x" plus at least two uppercase hex digits, so failed uint8_t comparisons
// print as numbers rather than as characters.
std::string Hex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// One instruction from a given A and F: the resulting A and F.
struct FlagCase {
  const char* name;
  std::vector<uint8_t> program;
  uint8_t a, f;
  uint8_t wantA, wantF;
};

// Each case loads its program at 0x100, sets A and F, runs one Step and compares the resulting A
// and F as hex strings.
void RunFlagCases(const std::vector<FlagCase>& cases) {
  for (const FlagCase& k : cases) {
    Machine m;
    for (size_t i = 0; i < k.program.size(); ++i) m.bus.mem[0x100 + i] = k.program[i];
    m.cpu.A = k.a;
    m.cpu.F = k.f;
    m.Step();
    EXPECT_EQ(Hex(m.cpu.A), Hex(k.wantA)) << k.name;
    EXPECT_EQ(Hex(m.cpu.F), Hex(k.wantF)) << k.name;
  }
}

// ADD 0x7F+1 gives 0x80 with S, H and overflow: 0x80|0x10|0x04 = 0x94. SUB 1 from zero gives 0xFF
// with S, bits 5 and 3, H, N and C: 0xBB. CP 0x28 takes bits 5 and 3 from the operand rather than
// from the result 0xD8, so it also gives 0xBB.
TEST(Z80Alu, EightBitArithmeticAndLogic) {
  RunFlagCases({
      {"ADD A,1 from 0x7F overflows", {0xC6, 0x01}, 0x7F, 0x00, 0x80, 0x94},
      {"ADD A,1 from 0xFF carries to zero", {0xC6, 0x01}, 0xFF, 0x00, 0x00, 0x51},
      {"ADC A,0 adds the carry", {0xCE, 0x00}, 0x0F, 0x01, 0x10, 0x10},
      {"SUB 1 from 0x00 borrows", {0xD6, 0x01}, 0x00, 0x00, 0xFF, 0xBB},
      {"SUB 1 from 0x80 overflows", {0xD6, 0x01}, 0x80, 0x00, 0x7F, 0x3E},
      {"SBC A,0 subtracts the carry", {0xDE, 0x00}, 0x00, 0x01, 0xFF, 0xBB},
      {"AND sets H", {0xE6, 0x0F}, 0xF3, 0xFF, 0x03, 0x14},
      {"XOR A clears", {0xAF}, 0x5A, 0xFF, 0x00, 0x44},
      {"OR gives parity", {0xF6, 0x01}, 0x80, 0x00, 0x81, 0x84},
      {"CP takes Y and X from the operand", {0xFE, 0x28}, 0x00, 0x00, 0x00, 0xBB},
      {"CP equal", {0xFE, 0x42}, 0x42, 0x00, 0x42, 0x42},
      {"ADD A,A", {0x87}, 0x88, 0x00, 0x10, 0x15},
  });
}

// 0x15 + 0x27 = 0x3C, and DAA adds 6 to the low digit to reach 0x42 with H and even parity (0x14).
// 0x99 + 0x01 = 0x9A becomes 0x00 with Z, H, P/V and C (0x55).
TEST(Z80Alu, DaaAfterAddAndSub) {
  struct Case {
    uint8_t a, op, n, wantA, wantF;
  };
  // op is the ALU opcode with an immediate: C6 ADD, D6 SUB.
  const Case cases[] = {{0x15, 0xC6, 0x27, 0x42, 0x14},
                        {0x99, 0xC6, 0x01, 0x00, 0x55},
                        {0x10, 0xD6, 0x01, 0x09, 0x0E},
                        {0x09, 0xC6, 0x08, 0x17, 0x04},
                        {0x90, 0xC6, 0x90, 0x80, 0x81},
                        {0x00, 0xD6, 0x01, 0x99, 0x8F}};
  for (const Case& k : cases) {
    // The trailing 0x27 is DAA, run by the second Step on the result of the first.
    Machine m({k.op, k.n, 0x27});
    m.cpu.A = k.a;
    m.cpu.F = 0;
    m.Step();
    m.Step();
    EXPECT_EQ(Hex(m.cpu.A), Hex(k.wantA)) << Hex(k.a) << (k.op == 0xC6 ? " + " : " - ") << Hex(k.n);
    EXPECT_EQ(Hex(m.cpu.F), Hex(k.wantF)) << Hex(k.a) << (k.op == 0xC6 ? " + " : " - ") << Hex(k.n);
  }
}

// INC from 0xFF with C set gives 0x00 with Z and H and keeps C (0x51). CCF with C set moves it
// into H and clears C, so 0x28 taken from A plus 0x10 gives 0x38.
TEST(Z80Alu, IncDecAndAccumulatorOps) {
  RunFlagCases({
      {"INC A from 0x7F", {0x3C}, 0x7F, 0x00, 0x80, 0x94},
      {"INC A from 0xFF keeps C", {0x3C}, 0xFF, 0x01, 0x00, 0x51},
      {"DEC A from 0x01", {0x3D}, 0x01, 0x00, 0x00, 0x42},
      {"DEC A from 0x00", {0x3D}, 0x00, 0x00, 0xFF, 0xBA},
      {"DEC A from 0x80", {0x3D}, 0x80, 0x01, 0x7F, 0x3F},
      {"INC A from 0x0F carries out of bit 3", {0x3C}, 0x0F, 0x00, 0x10, 0x10},
      {"DEC A from 0x10 borrows into bit 3", {0x3D}, 0x10, 0x00, 0x0F, 0x1A},
      {"SCF takes Y and X from A", {0x37}, 0x28, 0x00, 0x28, 0x29},
      {"SCF drops Y and X of F", {0x37}, 0x00, 0xFF, 0x00, 0xC5},
      {"CCF with C set", {0x3F}, 0x28, 0x29, 0x28, 0x38},
      {"CCF with C clear", {0x3F}, 0x00, 0x00, 0x00, 0x01},
      {"CPL", {0x2F}, 0x0F, 0x00, 0xF0, 0x32},
      {"RLCA", {0x07}, 0x81, 0xC4, 0x03, 0xC5},
      {"RRCA", {0x0F}, 0x01, 0x00, 0x80, 0x01},
      {"RLA shifts the carry in", {0x17}, 0x80, 0x01, 0x01, 0x01},
      {"RRA shifts the carry in", {0x1F}, 0x50, 0x01, 0xA8, 0x28},
      {"NEG of 0x80", {0xED, 0x44}, 0x80, 0x00, 0x80, 0x87},
      {"NEG of 0x00", {0xED, 0x44}, 0x00, 0x00, 0x00, 0x42},
      {"NEG alias ED 4C", {0xED, 0x4C}, 0x01, 0x00, 0xFF, 0xBB},
  });
}

// ADD HL,DE keeps S, Z and P/V from F, takes H from the carry out of bit 11 and bits 5 and 3 from
// the result's high byte, so 0x0FFF + 1 = 0x1000 turns 0xC4 into 0xD4. ADC 0x7FFF + 1 = 0x8000
// sets S, H and overflow (0x94).
TEST(Z80Alu, SixteenBitArithmetic) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    uint16_t hl, operand;
    uint8_t f;
    uint16_t wantHL;
    uint8_t wantF;
  };
  // The operand goes into DE; the programs use DE as the second pair.
  const Case cases[] = {
      {"ADD HL,DE half carry, S Z P/V kept", {0x19}, 0x0FFF, 0x0001, 0xC4, 0x1000, 0xD4},
      {"ADD HL,DE carry, Y and X from the high byte", {0x19}, 0xF800, 0x0800, 0x00, 0x0000, 0x11},
      {"ADD HL,DE bits 13 and 11", {0x19}, 0x2800, 0x0000, 0x00, 0x2800, 0x28},
      {"ADC HL,DE with carry to zero", {0xED, 0x5A}, 0xFFFF, 0x0000, 0x01, 0x0000, 0x51},
      {"ADC HL,DE overflow", {0xED, 0x5A}, 0x7FFF, 0x0001, 0x00, 0x8000, 0x94},
      {"SBC HL,DE borrow", {0xED, 0x52}, 0x0000, 0x0001, 0x00, 0xFFFF, 0xBB},
      {"SBC HL,DE with carry to zero", {0xED, 0x52}, 0x0002, 0x0001, 0x01, 0x0000, 0x42},
      {"SBC HL,DE overflow", {0xED, 0x52}, 0x8000, 0x0001, 0x00, 0x7FFF, 0x3E},
  };
  // Each case starts a fresh machine, so the program at 0x100 and the DE operand are the only
  // state the instruction sees besides HL and F.
  for (const Case& k : cases) {
    Machine m;
    for (size_t i = 0; i < k.program.size(); ++i) m.bus.mem[0x100 + i] = k.program[i];
    m.cpu.setHL(k.hl);
    m.cpu.setDE(k.operand);
    m.cpu.F = k.f;
    m.Step();
    EXPECT_EQ(m.cpu.HL(), k.wantHL) << k.name;
    EXPECT_EQ(Hex(m.cpu.F), Hex(k.wantF)) << k.name;
  }
}

// Cycle totals per instruction, including the index prefixes and displacement.
TEST(Z80Timing, InstructionTotals) {
  // f is loaded into F before the step so conditional instructions can be forced taken or not
  // taken; pc is where the instruction must leave PC.
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    uint8_t f;
    int cycles;
    uint16_t pc;
  };
  // F picks the branch outcome: 0x40 makes NZ fail, so JR NZ costs 7 instead of 12, and 0x04 makes
  // PO fail, so RET PO costs 5. The DD CB forms cost 27 against 15 for CB RLC (HL).
  const Case cases[] = {
      {"NOP", {0x00}, 0, 4, 0x101},
      {"LD BC,nn", {0x01, 0, 0}, 0, 10, 0x103},
      {"ADD HL,BC", {0x09}, 0, 11, 0x101},
      {"LD (nn),HL", {0x22, 0, 0x80}, 0, 16, 0x103},
      {"LD A,(nn)", {0x3A, 0, 0x80}, 0, 13, 0x103},
      {"LD (nn),A", {0x32, 0, 0x80}, 0, 13, 0x103},
      {"INC BC", {0x03}, 0, 6, 0x101},
      {"INC (HL)", {0x34}, 0, 11, 0x101},
      {"LD (HL),n", {0x36, 1}, 0, 10, 0x102},
      {"LD B,(HL)", {0x46}, 0, 7, 0x101},
      {"ADD A,(HL)", {0x86}, 0, 7, 0x101},
      {"JR", {0x18, 0x00}, 0, 12, 0x102},
      {"JR NZ taken", {0x20, 0x10}, 0x00, 12, 0x112},
      {"JR NZ not taken", {0x20, 0x10}, 0x40, 7, 0x102},
      {"JP Z not taken still reads nn", {0xCA, 0x00, 0x20}, 0x00, 10, 0x103},
      {"JP Z taken", {0xCA, 0x00, 0x20}, 0x40, 10, 0x2000},
      {"CALL C not taken", {0xDC, 0x00, 0x20}, 0x00, 10, 0x103},
      {"CALL C taken", {0xDC, 0x00, 0x20}, 0x01, 17, 0x2000},
      {"RET PO not taken", {0xE0}, 0x04, 5, 0x101},
      {"RET PO taken", {0xE0}, 0x00, 11, 0x0000},
      {"RST 28h", {0xEF}, 0, 11, 0x0028},
      {"PUSH AF", {0xF5}, 0, 11, 0x101},
      {"POP HL", {0xE1}, 0, 10, 0x101},
      {"EX (SP),HL", {0xE3}, 0, 19, 0x101},
      {"LD SP,HL", {0xF9}, 0, 6, 0x101},
      {"OUT (n),A", {0xD3, 0x10}, 0, 11, 0x102},
      {"ADD IX,BC", {0xDD, 0x09}, 0, 15, 0x102},
      {"LD IX,nn", {0xDD, 0x21, 0, 0}, 0, 14, 0x104},
      {"LD (nn),IX", {0xDD, 0x22, 0, 0x80}, 0, 20, 0x104},
      {"EX (SP),IX", {0xDD, 0xE3}, 0, 23, 0x102},
      {"LD SP,IY", {0xFD, 0xF9}, 0, 10, 0x102},
      {"LD IXH,B", {0xDD, 0x60}, 0, 8, 0x102},
      {"INC IYL", {0xFD, 0x2C}, 0, 8, 0x102},
      {"LD r,(IX+d)", {0xDD, 0x7E, 0x80}, 0, 16, 0x103},
      {"LD (IY+d),r", {0xFD, 0x77, 0x05}, 0, 16, 0x103},
      {"LD (IX+d),n", {0xDD, 0x36, 0x05, 0xAA}, 0, 19, 0x104},
      {"ADD A,(IX+d)", {0xDD, 0x86, 0x01}, 0, 16, 0x103},
      {"INC (IX+d)", {0xDD, 0x34, 0x01}, 0, 20, 0x103},
      {"DEC (IY+d)", {0xFD, 0x35, 0x01}, 0, 20, 0x103},
      {"DD before NOP", {0xDD, 0x00}, 0, 8, 0x102},
      {"FD before LD A,B", {0xFD, 0x78}, 0, 8, 0x102},
      {"CB register", {0xCB, 0x00}, 0, 8, 0x102},
      {"CB BIT (HL)", {0xCB, 0x46}, 0, 12, 0x102},
      {"CB RLC (HL)", {0xCB, 0x06}, 0, 15, 0x102},
      {"DD CB rotation", {0xDD, 0xCB, 0x05, 0x06}, 0, 27, 0x104},
      {"FD CB rotation with copy", {0xFD, 0xCB, 0x05, 0x00}, 0, 27, 0x104},
      {"DD CB BIT", {0xDD, 0xCB, 0x05, 0x46}, 0, 24, 0x104},
      {"DD CB SET", {0xDD, 0xCB, 0x05, 0xC6}, 0, 27, 0x104},
      {"IN r,(C)", {0xED, 0x40}, 0, 12, 0x102},
      {"SBC HL,BC", {0xED, 0x42}, 0, 15, 0x102},
      {"LD (nn),BC", {0xED, 0x43, 0, 0x80}, 0, 20, 0x104},
      {"RETN", {0xED, 0x45}, 0, 14, 0x0000},
      {"IM 1", {0xED, 0x56}, 0, 8, 0x102},
      {"LD A,I", {0xED, 0x57}, 0, 9, 0x102},
      {"RRD", {0xED, 0x67}, 0, 18, 0x102},
      {"LDI", {0xED, 0xA0}, 0, 16, 0x102},
  };
  for (const Case& k : cases) {
    Machine m;
    for (size_t i = 0; i < k.program.size(); ++i) m.bus.mem[0x100 + i] = k.program[i];
    m.cpu.F = k.f;
    // SP 0x8000 and HL 0x9000 keep stack and (HL) accesses away from the program at 0x100. The
    // returning cases pop from 0x8000, and their expected PC is 0x0000.
    m.cpu.SP = 0x8000;
    m.cpu.setHL(0x9000);
    // Checking both the returned count and Cycles ties the value Step returns to the running
    // total.
    EXPECT_EQ(m.Step(), k.cycles) << k.name;
    EXPECT_EQ(m.cpu.Cycles, uint64_t(k.cycles)) << k.name;
    EXPECT_EQ(m.cpu.PC, k.pc) << k.name;
  }
}

// JR with displacement 0xFE (-2) goes from 0x0102 back to its own byte at 0x0100.
TEST(Z80Jumps, RelativeAndDjnz) {
  Machine jr({0x18, 0xFE});
  jr.Step();
  EXPECT_EQ(jr.cpu.PC, 0x0100);

  // Loaded at 0xFFF0, JR +0x7F goes from 0xFFF2 to 0x10071, which wraps to 0x0071.
  Machine wrap({0x18, 0x7F}, 0xFFF0);
  wrap.Step();
  EXPECT_EQ(wrap.cpu.PC, 0x0071);

  // With B at 1, DJNZ decrements it to zero and falls through in 8 cycles.
  Machine last({0x10, 0x10});
  last.cpu.B = 1;
  EXPECT_EQ(last.Step(), 8);
  EXPECT_EQ(last.cpu.B, 0);
  EXPECT_EQ(last.cpu.PC, 0x0102);

  // With B at 0, DJNZ decrements it to 0xFF and is taken in 13 cycles, back to 0x0100.
  Machine from0({0x10, 0xFE});
  from0.cpu.B = 0;
  EXPECT_EQ(from0.Step(), 13);
  EXPECT_EQ(from0.cpu.B, 0xFF);
  EXPECT_EQ(from0.cpu.PC, 0x0100);
}

// OUT (n),A puts A in the high byte of the port address, so A 0x34 with n 0x12 gives 0x3412. After
// LD A,0x78, IN reads port 0x7856, loads 0x9A and leaves F at 0x55.
TEST(Z80Ports, ImmediatePortCarriesA) {
  Machine m({0xD3, 0x12, 0x3E, 0x78, 0xDB, 0x56});
  m.cpu.A = 0x34;
  m.cpu.F = 0x55;
  m.bus.inValue = 0x9A;
  m.Step();
  ASSERT_EQ(m.bus.outs.size(), 1u);
  EXPECT_EQ(m.bus.outs[0].first, 0x3412);
  EXPECT_EQ(m.bus.outs[0].second, 0x34);
  m.Step();
  m.Step();
  ASSERT_EQ(m.bus.ins.size(), 1u);
  EXPECT_EQ(m.bus.ins[0], 0x7856);
  EXPECT_EQ(m.cpu.A, 0x9A);
  EXPECT_EQ(m.cpu.F, 0x55);
}

// POP AF takes F from the lower address 0x8000 and A from 0x8001. Memory is cleared before PUSH AF
// so the checks can only see bytes it wrote.
TEST(Z80Stack, PopAndPushAf) {
  Machine m({0xF1, 0xF5});
  m.cpu.SP = 0x8000;
  m.Load(0x8000, {0xD7, 0xFF});
  m.Step();
  EXPECT_EQ(m.cpu.A, 0xFF);
  EXPECT_EQ(m.cpu.F, 0xD7);
  m.bus.mem[0x8000] = m.bus.mem[0x8001] = 0;
  m.Step();
  EXPECT_EQ(m.cpu.SP, 0x8000);
  EXPECT_EQ(m.bus.mem[0x8000], 0xD7);
  EXPECT_EQ(m.bus.mem[0x8001], 0xFF);
}

TEST(Z80Indexed, MemoryOperandsAndRegisterHalves) {
  // LD A,(IX-128): the displacement is signed and read after the opcode.
  Machine ld({0xDD, 0x7E, 0x80});
  ld.cpu.IX = 0x1000;
  // The displacement 0x80 is -128, so the load reads 0x1000 - 128 = 0x0F80.
  ld.bus.mem[0x0F80] = 0x5A;
  ld.Step();
  EXPECT_EQ(ld.cpu.A, 0x5A);

  // LD (IX+5),n reads the displacement, then n.
  Machine st({0xDD, 0x36, 0x05, 0xAA});
  st.cpu.IX = 0x2000;
  st.Step();
  EXPECT_EQ(st.bus.mem[0x2005], 0xAA);
  // The exact read list shows prefix, opcode, displacement and then n, read in address order with
  // no other memory read.
  const std::vector<uint16_t> order = {0x100, 0x101, 0x102, 0x103};
  EXPECT_EQ(st.bus.reads, order);

  // With a memory operand H and L are themselves.
  Machine h({0xDD, 0x66, 0x00, 0xDD, 0x74, 0x01});
  h.cpu.IX = 0x3000;
  h.bus.mem[0x3000] = 0x77;
  h.Step();
  EXPECT_EQ(h.cpu.H, 0x77);
  EXPECT_EQ(h.cpu.IX, 0x3000);
  h.Step();
  EXPECT_EQ(h.bus.mem[0x3001], 0x77);

  // Without one, H and L become IXH/IXL or IYH/IYL on both sides.
  Machine halves({0xDD, 0x26, 0x12, 0xDD, 0x65, 0xFD, 0x44, 0xDD, 0x84});
  // The steps are LD IXH,0x12 (IX 0x1234, H kept at 0x99), LD IXH,IXL (0x3434), LD B,IYH (0xAB),
  // and ADD A,IXH, where 0x01 + 0x34 = 0x35.
  halves.cpu.H = 0x99;
  halves.cpu.IX = 0x0034;
  halves.cpu.IY = 0xAB00;
  halves.cpu.A = 0x01;
  halves.Step();
  EXPECT_EQ(halves.cpu.IX, 0x1234);
  EXPECT_EQ(halves.cpu.H, 0x99);
  halves.Step();
  EXPECT_EQ(halves.cpu.IX, 0x3434);
  halves.Step();
  EXPECT_EQ(halves.cpu.B, 0xAB);
  halves.Step();
  EXPECT_EQ(halves.cpu.A, 0x35);

  // ADD IX,IX doubles IX; EX DE,HL ignores the prefix.
  Machine add({0xDD, 0x29, 0xDD, 0xEB});
  // ADD IX,IX gives 0x1234 * 2 = 0x2468 with HL untouched. The prefixed EX DE,HL then swaps DE and
  // HL and leaves IX alone.
  add.cpu.IX = 0x1234;
  add.cpu.setHL(0x1111);
  add.cpu.setDE(0x2222);
  add.Step();
  EXPECT_EQ(add.cpu.IX, 0x2468);
  EXPECT_EQ(add.cpu.HL(), 0x1111);
  add.Step();
  EXPECT_EQ(add.cpu.HL(), 0x2222);
  EXPECT_EQ(add.cpu.DE(), 0x1111);
  EXPECT_EQ(add.cpu.IX, 0x2468);
}

// The stack bytes 0x78,0x56 form 0x5678 for IX, and the old IX 0x1234 is written back low byte
// first. 23 is the 19 of EX (SP),HL plus 4 for the prefix.
TEST(Z80Indexed, ExchangeWithStackTop) {
  Machine m({0xDD, 0xE3});
  m.cpu.SP = 0x8000;
  m.cpu.IX = 0x1234;
  m.Load(0x8000, {0x78, 0x56});
  EXPECT_EQ(m.Step(), 23);
  EXPECT_EQ(m.cpu.IX, 0x5678);
  EXPECT_EQ(m.bus.mem[0x8000], 0x34);
  EXPECT_EQ(m.bus.mem[0x8001], 0x12);
}

// EX AF,AF' swaps A and F with A_ and F_. EXX then swaps BC, DE and HL with their alternates but
// leaves AF at 0x5678.
TEST(Z80Exchange, AlternateSets) {
  Machine m({0x08, 0xD9});
  m.cpu.setAF(0x1234);
  m.cpu.A_ = 0x56;
  m.cpu.F_ = 0x78;
  m.cpu.setBC(0x1111);
  m.cpu.setDE(0x2222);
  m.cpu.setHL(0x3333);
  m.cpu.B_ = 0xAA;
  m.cpu.L_ = 0xBB;
  m.Step();
  EXPECT_EQ(m.cpu.AF(), 0x5678);
  EXPECT_EQ(m.cpu.A_, 0x12);
  EXPECT_EQ(m.cpu.F_, 0x34);
  m.Step();
  EXPECT_EQ(m.cpu.B, 0xAA);
  EXPECT_EQ(m.cpu.L, 0xBB);
  EXPECT_EQ(m.cpu.B_, 0x11);
  EXPECT_EQ(m.cpu.D_, 0x22);
  EXPECT_EQ(m.cpu.H_, 0x33);
  EXPECT_EQ(m.cpu.AF(), 0x5678);
}

}  // namespace
}  // namespace zandik::z80
