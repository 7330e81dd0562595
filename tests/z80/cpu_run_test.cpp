// Run against repeated Steps, and the clock a paged bus is told before each device
// access.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_bus.h"

namespace zandik::z80 {
namespace {

// 64 KiB of memory behind a page table, with one device page at 0x40xx: every
// access to it is logged with the clock the processor reported just before, and
// so is every port access.
struct PagedTestBus {
  struct Access {
    char kind;  // 'r' read, 'w' write, 'i' in, 'o' out
    uint16_t addr;
    uint64_t cycles, stepStart;
    bool operator==(const Access&) const = default;
  };
  std::array<uint8_t, 65536> mem{};
  Pages map;
  std::vector<Access> log;
  uint64_t cycles = 0, stepStart = 0;

  PagedTestBus() {
    for (int p = 0; p < 256; ++p) {
      map.read[p] = p == 0x40 ? nullptr : &mem[p << 8];
      map.write[p] = p == 0x40 ? nullptr : &mem[p << 8];
    }
  }
  PagedTestBus(const PagedTestBus&) = delete;
  PagedTestBus& operator=(const PagedTestBus&) = delete;

  void SetTime(uint64_t c, uint64_t s) {
    cycles = c;
    stepStart = s;
  }
  uint8_t ReadDevice(uint16_t a) {
    log.push_back({'r', a, cycles, stepStart});
    return uint8_t(a ^ 0x5A);
  }
  void WriteDevice(uint16_t a, uint8_t v) {
    log.push_back({'w', a, cycles, stepStart});
    mem[a] = v;
  }
  uint8_t In(uint16_t port) {
    log.push_back({'i', port, cycles, stepStart});
    return 0x3C;
  }
  void Out(uint16_t port, uint8_t) { log.push_back({'o', port, cycles, stepStart}); }
  uint8_t Read(uint16_t a) { return map.read[a >> 8] ? mem[a] : ReadDevice(a); }
  void Write(uint16_t a, uint8_t v) {
    if (map.write[a >> 8]) mem[a] = v;
    else WriteDevice(a, v);
  }
};

static_assert(PagedBus<PagedTestBus>);
static_assert(!PagedBus<testing::RamBus>);

template <class BusT>
auto fields(const Core<BusT>& c) {
  return std::make_tuple(c.A, c.F, c.B, c.C, c.D, c.E, c.H, c.L, c.A_, c.F_, c.B_, c.C_, c.D_, c.E_,
                         c.H_, c.L_, c.IX, c.IY, c.SP, c.PC, c.I, c.R, c.IFF1, c.IFF2, c.IM,
                         c.Halted, c.eiPending, c.Cycles, c.Q);
}

// A processor on its own bus with a program at 0x0100.
template <class BusT>
struct Rig {
  BusT bus;
  Core<BusT> cpu;
  Rig(const std::vector<uint8_t>& program, void (*setup)(Core<BusT>&)) {
    for (size_t i = 0; i < program.size(); ++i) bus.mem[0x0100 + i] = program[i];
    cpu.Bus = &bus;
    cpu.Reset();
    cpu.PC = 0x0100;
    cpu.SP = 0x8000;
    if (setup) setup(cpu);
  }
  // Steps as Run is documented to run: while below `until`, not after HALT or EI.
  int64_t stepTo(uint64_t until) {
    int64_t n = 0;
    while (cpu.Cycles < until && !cpu.Halted) {
      const bool ei = cpu.PC < 0xFFFF && bus.mem[cpu.PC] == 0xFB;
      cpu.Step();
      ++n;
      if (ei) break;
    }
    return n;
  }
};

struct RunCase {
  const char* what;
  std::vector<uint8_t> program;
  uint64_t until;
  int64_t instructions;  // what Run reports
};

template <class BusT>
void setupCommon(Core<BusT>& c) {
  c.R = 0xFE;  // bit 7 set, low bits about to wrap
  c.IX = 0x3FF0;
  c.IY = 0x4010;
  c.setHL(0x2000);
  c.setDE(0x2100);
  c.setBC(0x0003);
  c.eiPending = true;  // left by an EI before the run; the first instruction clears it
}

const RunCase runCases[] = {
    {"prefixes, CB, DD CB, ED, block copy, LD A,R, then HALT",
     {0xDD, 0x21, 0x00, 0x30,  // LD IX,3000h
      0xFD, 0xCB, 0x02, 0xC6,  // SET 0,(IY+2)
      0xDD, 0xDD, 0xFD, 0x7E, 0x01,  // LD A,(IY+1), two more prefixes
      0xCB, 0x38,              // SRL B
      0xED, 0xB0,              // LDIR
      0xED, 0x5F,              // LD A,R
      0x32, 0x00, 0x50,        // LD (5000h),A
      0xED, 0x4F,              // LD R,A
      0xDD, 0xCB, 0x03, 0x16,  // RL (IX+3)
      0x76, 0x00, 0x00},       // HALT
     100000, 12},
    {"EI ends the run after it",
     {0x00, 0xFB, 0x00, 0x00}, 100000, 2},
    {"the target falls inside an instruction: it runs to its end",
     {0x00, 0x00, 0x21, 0x34, 0x12, 0x00, 0x00}, 9, 3},
    {"target already reached: nothing runs, eiPending stays",
     {0x00}, 0, 0},
};

template <class BusT>
void checkRunMatchesSteps() {
  for (const RunCase& k : runCases) {
    Rig<BusT> ran(k.program, setupCommon<BusT>);
    Rig<BusT> stepped(k.program, setupCommon<BusT>);
    EXPECT_EQ(ran.cpu.Run(k.until), k.instructions) << k.what;
    EXPECT_EQ(stepped.stepTo(k.until), k.instructions) << k.what;
    EXPECT_EQ(fields(ran.cpu), fields(stepped.cpu)) << k.what;
    EXPECT_EQ(ran.bus.mem, stepped.bus.mem) << k.what;
  }
}

TEST(Z80Run, MatchesRepeatedStepsOnAVirtualBus) { checkRunMatchesSteps<testing::RamBus>(); }
TEST(Z80Run, MatchesRepeatedStepsOnAPagedBus) { checkRunMatchesSteps<PagedTestBus>(); }

TEST(Z80Run, HaltedProcessorDoesNothing) {
  Rig<PagedTestBus> r({0x76, 0x00}, nullptr);
  EXPECT_EQ(r.cpu.Run(1000), 1);
  EXPECT_TRUE(r.cpu.Halted);
  const auto before = fields(r.cpu);
  EXPECT_EQ(r.cpu.Run(1000), 0);
  EXPECT_EQ(fields(r.cpu), before);
}

// R counts opcode fetches through a run; bit 7 stays, the low seven bits wrap, and
// LD A,R in the middle sees the count so far.
TEST(Z80Run, RefreshCounterThroughARun) {
  std::vector<uint8_t> program(300, 0x00);
  program[150] = 0xED;
  program[151] = 0x5F;  // LD A,R after 150 NOPs and its own two fetches
  Rig<PagedTestBus> r(program, nullptr);
  r.cpu.R = 0xF0;
  r.cpu.Run(4 * 298 + 9);
  EXPECT_EQ(r.cpu.A, 0x80 | ((0x70 + 152) & 0x7F));
  EXPECT_EQ(r.cpu.R, 0x80 | ((0x70 + 300) & 0x7F));
}

// A device access reports the cycle count at that moment (prefixes and a
// displacement already counted, the rest of the instruction not yet) and the count
// at which the instruction began; so does a port access and an interrupt's push.
TEST(Z80Run, PagedBusLearnsTheClockBeforeDeviceAccesses) {
  using Access = PagedTestBus::Access;
  const std::vector<uint8_t> program = {
      0x3A, 0x00, 0x40,  // 0100 LD A,(4000h)         at 100
      0xDD, 0x7E, 0x10,  // 0103 LD A,(IX+10h)        at 113: +4 prefix +5 displacement
      0x32, 0x01, 0x40,  // 0106 LD (4001h),A         at 129
      0x7E,              // 0109 LD A,(HL), memory     at 142
      0xDB, 0x12,        // 010A IN A,(12h)           at 149, A = 0
      0xED, 0x79,        // 010C OUT (C),A            at 160
      0x00,              // 010E NOP                  at 172
  };
  const std::vector<Access> want = {
      {'r', 0x4000, 100, 100}, {'r', 0x4000, 122, 113}, {'w', 0x4001, 129, 129},
      {'i', 0x0012, 149, 149}, {'o', 0x0003, 160, 160},
  };
  auto setup = [](Core<PagedTestBus>& c) {
    c.Cycles = 100;
    c.IX = 0x3FF0;
    c.setHL(0x2000);
    c.setBC(0x0003);
  };
  Rig<PagedTestBus> ran(program, setup);
  ran.cpu.Run(176);
  EXPECT_EQ(ran.bus.log, want);
  Rig<PagedTestBus> stepped(program, setup);
  while (stepped.cpu.Cycles < 176) stepped.cpu.Step();
  EXPECT_EQ(stepped.bus.log, want);

  // An interrupt pushing into the device page reports its own start.
  ran.bus.log.clear();
  ran.cpu.SP = 0x4002;
  ran.cpu.IFF1 = true;
  ran.cpu.IM = 1;
  const uint64_t at = ran.cpu.Cycles;
  ASSERT_TRUE(ran.cpu.IRQ(0xFF));
  EXPECT_EQ(ran.bus.log, (std::vector<Access>{{'w', 0x4001, at, at}, {'w', 0x4000, at, at}}));
}

// A word whose two bytes lie in two pages, or wrap round the top of memory, goes byte
// by byte as the processor uses the bytes: each byte on the device page is one device
// access, and the memory byte is where it belongs.
TEST(Z80Run, WordsAcrossPagesGoByteByByte) {
  struct WordCase {
    const char* what;
    uint16_t at;  // where the instruction is
    std::vector<uint8_t> code;
    void (*setup)(Core<PagedTestBus>&);
    std::vector<std::pair<char, uint16_t>> log;
    void (*check)(const Core<PagedTestBus>&);
  };
  const WordCase cases[] = {
      {"an operand whose high byte is on the device page", 0x3FFE, {0x21, 0x11},  // LD HL,nn
       nullptr, {{'r', 0x4000}},
       [](const Core<PagedTestBus>& c) { EXPECT_EQ(c.HL(), 0x5A11); }},
      {"a word read from memory into the device page", 0x0100, {0x2A, 0xFF, 0x3F},  // LD HL,(3FFFh)
       [](Core<PagedTestBus>& c) { c.Bus->mem[0x3FFF] = 0x22; }, {{'r', 0x4000}},
       [](const Core<PagedTestBus>& c) { EXPECT_EQ(c.HL(), 0x5A22); }},
      {"a word written from the device page into memory", 0x0100, {0x22, 0xFF, 0x40},  // LD (40FFh),HL
       [](Core<PagedTestBus>& c) { c.setHL(0x1234); }, {{'w', 0x40FF}},
       [](const Core<PagedTestBus>& c) {
         EXPECT_EQ(c.Bus->mem[0x40FF], 0x34);
         EXPECT_EQ(c.Bus->mem[0x4100], 0x12);
       }},
      {"a push into the device page", 0x0100, {0xC5},  // PUSH BC
       [](Core<PagedTestBus>& c) {
         c.SP = 0x4101;
         c.setBC(0xABCD);
       },
       {{'w', 0x40FF}},
       [](const Core<PagedTestBus>& c) {
         EXPECT_EQ(c.SP, 0x40FF);
         EXPECT_EQ(c.Bus->mem[0x4100], 0xAB);
         EXPECT_EQ(c.Bus->mem[0x40FF], 0xCD);
       }},
      {"a pop from the device page", 0x0100, {0xD1},  // POP DE
       [](Core<PagedTestBus>& c) {
         c.SP = 0x40FF;
         c.Bus->mem[0x4100] = 0x77;
       },
       {{'r', 0x40FF}},
       [](const Core<PagedTestBus>& c) {
         EXPECT_EQ(c.DE(), 0x77A5);
         EXPECT_EQ(c.SP, 0x4101);
       }},
      {"a pop round the top of memory", 0x0100, {0xE1},  // POP HL
       [](Core<PagedTestBus>& c) {
         c.SP = 0xFFFF;
         c.Bus->mem[0xFFFF] = 0x22;
         c.Bus->mem[0x0000] = 0x33;
       },
       {},
       [](const Core<PagedTestBus>& c) {
         EXPECT_EQ(c.HL(), 0x3322);
         EXPECT_EQ(c.SP, 0x0001);
       }},
      {"a push round the top of memory", 0x0100, {0xC5},  // PUSH BC
       [](Core<PagedTestBus>& c) {
         c.SP = 0x0001;
         c.setBC(0x5566);
       },
       {},
       [](const Core<PagedTestBus>& c) {
         EXPECT_EQ(c.SP, 0xFFFF);
         EXPECT_EQ(c.Bus->mem[0x0000], 0x55);
         EXPECT_EQ(c.Bus->mem[0xFFFF], 0x66);
       }},
      {"EX (SP),HL with the stack's word across into the device page", 0x0100, {0xE3},
       [](Core<PagedTestBus>& c) {
         c.SP = 0x3FFF;
         c.Bus->mem[0x3FFF] = 0x44;
         c.setHL(0x9988);
       },
       {{'r', 0x4000}, {'w', 0x4000}},
       [](const Core<PagedTestBus>& c) {
         EXPECT_EQ(c.HL(), 0x5A44);
         EXPECT_EQ(c.Bus->mem[0x3FFF], 0x88);
         EXPECT_EQ(c.Bus->mem[0x4000], 0x99);
       }},
  };
  for (const WordCase& k : cases) {
    PagedTestBus bus;
    for (size_t i = 0; i < k.code.size(); ++i) bus.mem[k.at + i] = k.code[i];
    Core<PagedTestBus> cpu;
    cpu.Bus = &bus;
    cpu.Reset();
    cpu.PC = k.at;
    if (k.setup) k.setup(cpu);
    cpu.Step();
    std::vector<std::pair<char, uint16_t>> log;
    for (const PagedTestBus::Access& a : bus.log) log.emplace_back(a.kind, a.addr);
    EXPECT_EQ(log, k.log) << k.what;
    SCOPED_TRACE(k.what);
    k.check(cpu);
  }
}

}  // namespace
}  // namespace zandik::z80
