#include "board/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "busy_programs.h"

namespace zandik::board {
namespace {

using testprog::place;

// A ROM set whose every byte is distinct from its neighbours, so a read from the
// wrong offset shows.
std::unique_ptr<assets::ROMs> patternROMs() {
  auto r = std::make_unique<assets::ROMs>();
  for (size_t i = 0; i < r->Main.size(); ++i) r->Main[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t i = 0; i < r->Sound.size(); ++i) r->Sound[i] = static_cast<uint8_t>(i * 5 + 1);
  return r;
}

TEST(Board, NewStartsAtPowerOn) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = New(*roms);
  EXPECT_EQ(b->In0, 0xFF);
  EXPECT_EQ(b->In1, 0xFF);
  EXPECT_EQ(b->In2, 0xFF);
  EXPECT_EQ(b->DSW0, 0xFF);
  EXPECT_EQ(b->DSW1, 0x7B);
  EXPECT_EQ(b->latch, 0);
  EXPECT_FALSE(b->nmiEnable);
  EXPECT_FALSE(b->soundIRQ);
  EXPECT_FALSE(b->Mute);
  EXPECT_EQ(b->Main.SP, 0xFFFF);
  EXPECT_EQ(b->Sound.AF(), 0xFFFF);
  EXPECT_EQ(b->Frames, 0u);
  EXPECT_EQ(b->frameMain, 0u);
  EXPECT_EQ(b->frameSound, 0.0);
  EXPECT_EQ(b->AY[0].Reg[7], 0xFF);
  EXPECT_TRUE(b->AY[0].PortARead && b->AY[0].PortBRead);
  EXPECT_FALSE(b->AY[1].PortARead || b->AY[1].PortBRead || b->AY[0].PortBWrite);
}

TEST(MainBus, ReadsROMAndInputArea) {
  auto roms = patternROMs();
  auto b = New(*roms);
  b->In0 = 0x01;
  b->In1 = 0x02;
  b->In2 = 0x03;
  b->DSW0 = 0x04;
  b->DSW1 = 0x05;
  mainBus bus(*b);
  struct Case {
    uint16_t addr;
    uint8_t want;
  };
  const Case cases[] = {
      {0x0000, roms->Main[0x0000]}, {0x1234, roms->Main[0x1234]}, {0x7FFF, roms->Main[0x7FFF]},
      {0xA000, 0x05}, {0xA07F, 0x05}, {0xA080, 0x01}, {0xA09F, 0x01}, {0xA0A0, 0x02},
      {0xA0C0, 0x03}, {0xA0E0, 0x04}, {0xA0FF, 0x04}, {0xA100, 0xFF}, {0xA1FF, 0xFF},
      {0xA280, 0x01}, {0xBE80, 0x01}, {0xE080, 0x01}, {0xFEE0, 0x04}, {0xFFE0, 0xFF},
      {0xC080, 0xFF}, {0xC000, 0xFF}, {0xDFFF, 0xFF},
  };
  for (const auto& c : cases) EXPECT_EQ(bus.Read(c.addr), c.want) << std::hex << c.addr;

  // The decoder ignores address bits 0-4, 9-12 and 14: the 512-byte pattern at A000h
  // repeats up to BFFFh and again from E000h, and nothing answers with bit 13 clear.
  for (uint32_t a = 0xA000; a <= 0xBFFF; ++a) {
    const uint8_t base = bus.Read(static_cast<uint16_t>(0xA000 + (a & 0x1FF)));
    ASSERT_EQ(bus.Read(static_cast<uint16_t>(a)), base) << std::hex << a;
    ASSERT_EQ(bus.Read(static_cast<uint16_t>(a + 0x4000)), base) << std::hex << a;
    ASSERT_EQ(bus.Read(static_cast<uint16_t>(a + 0x2000)), 0xFF) << std::hex << a;
  }
  EXPECT_EQ(bus.In(0x0000), 0xFF);
  EXPECT_EQ(bus.In(0xFFFF), 0xFF);
}

TEST(MainBus, DefaultDIPsAndInputs) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = New(*roms);
  mainBus bus(*b);
  EXPECT_EQ(bus.Read(0xA0E0), 0xFF);
  EXPECT_EQ(bus.Read(0xA000), 0x7B);
  EXPECT_EQ(bus.Read(0xA080), 0xFF);
  EXPECT_EQ(bus.Read(0xA0A0), 0xFF);
  EXPECT_EQ(bus.Read(0xA0C0), 0xFF);
}

TEST(MainBus, RAMWritesLandInTheirArrays) {
  auto roms = patternROMs();
  auto b = New(*roms);
  mainBus bus(*b);
  enum Where { Color, Video, Work, Spr0, Spr1 };
  struct Case {
    uint16_t addr;
    Where where;
    size_t index;
  };
  const Case cases[] = {
      {0x8000, Color, 0},   {0x83FF, Color, 0x3FF}, {0x8400, Video, 0},  {0x87FF, Video, 0x3FF},
      {0x8800, Work, 0},    {0x8FFF, Work, 0x7FF},  {0x9000, Spr0, 0},   {0x9100, Spr0, 0},
      {0x9BFF, Spr0, 0xFF}, {0x9400, Spr1, 0},      {0x9C00, Spr1, 0},   {0x9FFF, Spr1, 0xFF},
  };
  uint8_t v = 0x10;
  for (const auto& c : cases) {
    ++v;
    bus.Write(c.addr, v);
    uint8_t got = 0;
    switch (c.where) {
      case Color: got = b->ColorRAM[c.index]; break;
      case Video: got = b->VideoRAM[c.index]; break;
      case Work: got = b->RAM[c.index]; break;
      case Spr0: got = b->SpriteRAM[0][c.index]; break;
      case Spr1: got = b->SpriteRAM[1][c.index]; break;
    }
    EXPECT_EQ(got, v) << std::hex << c.addr;
    EXPECT_EQ(bus.Read(c.addr), v) << std::hex << c.addr;
  }

  // ROM and the input addresses take no writes.
  bus.Write(0x1234, 0x00);
  EXPECT_EQ(bus.Read(0x1234), roms->Main[0x1234]);
  const auto before = b->latch;
  for (uint16_t a : {0xA000, 0xA080, 0xC100, 0xC180}) bus.Write(a, 0xFF);
  EXPECT_EQ(b->latch, before);
  EXPECT_FALSE(b->soundIRQ);
  EXPECT_EQ(b->soundCmd, 0);
}

TEST(Latch, BitsEdgesAndMirrors) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = New(*roms);
  mainBus bus(*b);

  bus.Write(0xA181, 0x01);
  EXPECT_TRUE(b->soundIRQ);
  b->soundIRQ = false;
  bus.Write(0xA181, 0x01);  // still high: no new edge
  EXPECT_FALSE(b->soundIRQ);
  bus.Write(0xA181, 0xFE);  // only data bit 0 counts: this is a 0
  EXPECT_FALSE(b->soundIRQ);
  bus.Write(0xFFF9, 0x01);  // a mirror of A181h
  EXPECT_TRUE(b->soundIRQ);

  bus.Write(0xA180, 0x01);
  EXPECT_TRUE(b->nmiEnable);
  bus.Write(0xA180, 0xFE);
  EXPECT_FALSE(b->nmiEnable);
  bus.Write(0xE188, 0x03);  // mirror of bit 0
  EXPECT_TRUE(b->nmiEnable);

  bus.Write(0xA182, 0x01);
  EXPECT_TRUE(b->Mute);
  bus.Write(0xA187, 0x01);
  bus.Write(0xA183, 0x01);
  EXPECT_EQ(b->latch, 0x8F);
  bus.Write(0xA182, 0x00);
  EXPECT_FALSE(b->Mute);
  EXPECT_EQ(b->latch, 0x8B);
}

TEST(Latch, SoundCommandReachesOnSoundOnce) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = New(*roms);
  mainBus bus(*b);
  std::vector<uint8_t> seen;
  b->OnSound = [&](uint8_t c) { seen.push_back(c); };
  bus.Write(0xA100, 0x42);
  EXPECT_EQ(b->soundCmd, 0x42);
  bus.Write(0xE17F, 0x43);  // mirror
  EXPECT_EQ(b->soundCmd, 0x43);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x42, 0x43}));
  EXPECT_FALSE(b->soundIRQ);  // the command alone raises no interrupt
}

TEST(SoundBus, MapByPage) {
  auto roms = patternROMs();
  auto b = New(*roms);
  soundBus bus(*b);
  EXPECT_EQ(bus.Read(0x0000), roms->Sound[0]);
  EXPECT_EQ(bus.Read(0x1FFF), roms->Sound[0x1FFF]);
  EXPECT_EQ(bus.Read(0x1000), roms->Sound[0x1000]);
  bus.Write(0x0010, 0x00);
  EXPECT_EQ(bus.Read(0x0010), roms->Sound[0x10]);
  EXPECT_EQ(bus.Read(0x2000), 0xFF);
  bus.Write(0x2000, 0x12);

  bus.Write(0x3000, 0x11);
  bus.Write(0x37FF, 0x22);  // mirrors every 1 KB
  EXPECT_EQ(b->SoundRAM[0], 0x11);
  EXPECT_EQ(b->SoundRAM[0x3FF], 0x22);
  EXPECT_EQ(bus.Read(0x3400), 0x11);
  EXPECT_EQ(bus.Read(0x3FFF), 0x22);

  // Address latches take the low nibble; data goes to the latched register.
  bus.Write(0x5000, 0xF3);
  EXPECT_EQ(b->AY[0].Addr(), 0x03);
  bus.Write(0x4000, 0xFF);
  EXPECT_EQ(b->AY[0].Reg[3], 0xFF);
  EXPECT_EQ(bus.Read(0x4000), 0x0F);  // R3 reads back its four bits
  bus.Write(0x7FFF, 0x08);
  EXPECT_EQ(b->AY[1].Addr(), 0x08);
  bus.Write(0x6123, 0x1F);
  EXPECT_EQ(b->AY[1].Reg[8], 0x1F);
  EXPECT_EQ(bus.Read(0x6000), 0x1F);
  EXPECT_EQ(b->AY[0].Reg[8], 0);
  EXPECT_EQ(bus.Read(0x5000), 0xFF);
  EXPECT_EQ(bus.Read(0x7000), 0xFF);

  bus.Write(0x8A55, 0x00);
  EXPECT_EQ(b->Filter, 0xA55);
  bus.Write(0xF123, 0xFF);
  EXPECT_EQ(b->Filter, 0x123);
  for (uint16_t a : {0x8000, 0x8A55, 0xFFFF}) EXPECT_EQ(bus.Read(a), 0xFF);
  EXPECT_EQ(bus.In(0x0000), 0xFF);
}

TEST(SoundBus, TimerOnPortB) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = New(*roms);
  soundBus bus(*b);
  bus.Write(0x5000, 7);
  bus.Write(0x4000, 0x3F);  // both ports inputs
  bus.Write(0x5000, 15);
  struct Case {
    uint64_t cycles;
    uint8_t want;
  };
  const Case cases[] = {{0, 0x00},    {511, 0x00},  {512, 0x10},  {2560, 0x90},
                        {4095, 0xB0}, {4096, 0xA0}, {4608, 0xD0}, {5119, 0xD0},
                        {5120, 0x00}, {5120 * 1000 + 3584, 0xB0}};
  for (const auto& c : cases) {
    b->Sound.Cycles = c.cycles;
    EXPECT_EQ(bus.Read(0x4000), c.want) << c.cycles;
  }
  // With port B an output the register reads back what was written.
  bus.Write(0x5000, 7);
  bus.Write(0x4000, 0xBF);
  bus.Write(0x5000, 15);
  bus.Write(0x4000, 0x5A);
  EXPECT_EQ(bus.Read(0x4000), 0x5A);
}

TEST(Board, ResetKeepsMemoryAndPowerOnClearsIt) {
  auto roms = std::make_unique<assets::ROMs>();
  auto b = New(*roms);
  mainBus bus(*b);
  bus.Write(0x8800, 0x12);
  bus.Write(0x8400, 0x34);
  bus.Write(0x8000, 0x56);
  bus.Write(0x9400, 0x78);
  bus.Write(0xA100, 0x9A);
  bus.Write(0xA180, 1);
  bus.Write(0xA181, 1);
  bus.Write(0xA182, 1);
  b->SoundRAM[5] = 0xBC;
  b->Filter = 0x123;
  b->RunFrame();
  b->Reset();
  EXPECT_EQ(b->Main.Cycles, 0u);
  EXPECT_EQ(b->Sound.Cycles, 0u);
  EXPECT_EQ(b->Main.PC, 0);
  EXPECT_EQ(b->frameMain, 0u);
  EXPECT_EQ(b->frameSound, 0.0);
  EXPECT_EQ(b->latch, 0);
  EXPECT_FALSE(b->nmiEnable || b->soundIRQ || b->Mute);
  EXPECT_EQ(b->RAM[0], 0x12);
  EXPECT_EQ(b->VideoRAM[0], 0x34);
  EXPECT_EQ(b->soundCmd, 0x9A);
  EXPECT_EQ(b->Filter, 0x123);
  EXPECT_EQ(b->Frames, 1u);

  b->PowerOn();
  EXPECT_EQ(b->RAM[0], 0);
  EXPECT_EQ(b->VideoRAM[0], 0);
  EXPECT_EQ(b->ColorRAM[0], 0);
  EXPECT_EQ(b->SpriteRAM[1][0], 0);
  EXPECT_EQ(b->SoundRAM[5], 0);
}

// The whole hand-off: the main program writes a command and raises latch bit 1; the
// sound program, halted with interrupts on, wakes in its handler, reads the command
// through chip 0's port A and writes it into chip 1's R0.
TEST(Board, SoundCommandHandOff) {
  auto roms = std::make_unique<assets::ROMs>();
  place(roms->Main, 0x0000, {
      0x3E, 0x5A,        // LD A,5Ah
      0x32, 0x00, 0xA1,  // LD (A100h),A
      0x3E, 0x01,        // LD A,1
      0x32, 0x81, 0xA1,  // LD (A181h),A
      0x76,              // HALT
  });
  place(roms->Sound, 0x0000, {
      0x31, 0x00, 0x34,  // 0000 LD SP,3400h
      0x3E, 0x07,        // 0003 LD A,7
      0x32, 0x00, 0x50,  // 0005 LD (5000h),A
      0x3E, 0x3F,        // 0008 LD A,3Fh       ports are inputs
      0x32, 0x00, 0x40,  // 000A LD (4000h),A
      0xED, 0x56,        // 000D IM 1
      0xFB,              // 000F EI
      0x76,              // 0010 HALT
      0x18, 0xFD,        // 0011 JR 0010h
  });
  place(roms->Sound, 0x0038, {
      0x3E, 0x0E,        // 0038 LD A,14
      0x32, 0x00, 0x50,  // 003A LD (5000h),A
      0x3A, 0x00, 0x40,  // 003D LD A,(4000h)   the command
      0x32, 0x00, 0x30,  // 0040 LD (3000h),A
      0x47,              // 0043 LD B,A
      0xAF,              // 0044 XOR A
      0x32, 0x00, 0x70,  // 0045 LD (7000h),A
      0x78,              // 0048 LD A,B
      0x32, 0x00, 0x60,  // 0049 LD (6000h),A   chip 1 R0
      0x21, 0x01, 0x30,  // 004C LD HL,3001h
      0x34,              // 004F INC (HL)       interrupts taken
      0xFB,              // 0050 EI
      0xED, 0x4D,        // 0051 RETI
  });
  auto b = New(*roms);
  std::vector<uint8_t> seen;
  b->OnSound = [&](uint8_t c) { seen.push_back(c); };
  for (int i = 0; i < 3; ++i) b->RunFrame();
  EXPECT_EQ(seen, std::vector<uint8_t>{0x5A});
  EXPECT_FALSE(b->soundIRQ);
  EXPECT_EQ(b->SoundRAM[0], 0x5A);
  EXPECT_EQ(b->SoundRAM[1], 1);
  EXPECT_EQ(b->AY[1].Reg[0], 0x5A);
  EXPECT_EQ(b->AY[0].Reg[7], 0x3F);
  EXPECT_TRUE(b->Sound.Halted);
}

// Main program for the NMI tests: latch bit 0 from the byte at 0004h, then halt; the
// handler counts NMIs in work RAM.
std::unique_ptr<assets::ROMs> nmiROMs(uint8_t enable) {
  auto r = std::make_unique<assets::ROMs>();
  place(r->Main, 0x0000, {
      0x31, 0x00, 0x90,  // 0000 LD SP,9000h
      0x3E, enable,      // 0003 LD A,enable
      0x32, 0x80, 0xA1,  // 0005 LD (A180h),A
      0x76,              // 0008 HALT
      0x18, 0xFD,        // 0009 JR 0008h
  });
  place(r->Main, 0x0066, {
      0x21, 0x00, 0x88,  // 0066 LD HL,8800h
      0x34,              // 0069 INC (HL)
      0xED, 0x45,        // 006A RETN
  });
  return r;
}

TEST(Scheduler, OneNMIPerFrameAtLine240WhenEnabled) {
  struct Case {
    uint8_t enable;
    int perFrame;
  };
  for (const Case c : {Case{0x01, 1}, Case{0xFF, 1}, Case{0x00, 0}, Case{0xFE, 0}}) {
    auto roms = nmiROMs(c.enable);
    auto b = New(*roms);
    std::vector<uint64_t> entered;  // main cycle count, relative to its frame, at 0066h
    b->Hook = [&](uint16_t pc) {
      if (pc == 0x0066) entered.push_back(b->Main.Cycles - b->frameMain);
    };
    for (int i = 0; i < 5; ++i) b->RunFrame();
    EXPECT_EQ(b->RAM[0], 5 * c.perFrame) << int(c.enable);
    ASSERT_EQ(entered.size(), size_t(5 * c.perFrame));
    for (uint64_t at : entered) {
      // Accepted at the start of line 240, at most one halted step late, plus 11 cycles.
      EXPECT_GE(at, 240u * 192 + 11);
      EXPECT_LT(at, 240u * 192 + 11 + 4);
    }
  }
}

TEST(Scheduler, HookSeesEveryMainInstruction) {
  auto roms = nmiROMs(0);
  auto b = New(*roms);
  std::vector<uint16_t> pcs;
  b->Hook = [&](uint16_t pc) { pcs.push_back(pc); };
  b->RunFrame();
  // Three set-up instructions, then the halted CPU steps 4 cycles at a time.
  ASSERT_GT(pcs.size(), 4u);
  EXPECT_EQ(pcs[0], 0x0000);
  EXPECT_EQ(pcs[1], 0x0003);
  EXPECT_EQ(pcs[2], 0x0005);
  EXPECT_EQ(pcs[3], 0x0008);
  EXPECT_EQ(pcs.back(), 0x0008);
  EXPECT_EQ(pcs.size(), 3u + (50688 - (10 + 7 + 13) + 3) / 4);
}

// Both processors track their targets exactly over long runs, and every sound cycle,
// including those of accepted interrupts, reaches the sound path.
TEST(Scheduler, LongRunKeepsTimeAndSamples) {
  auto roms = testprog::busyROMs();
  auto b = New(*roms);
  b->SetRate(48484);
  int commands = 0;
  b->OnSound = [&](uint8_t) { ++commands; };
  uint64_t pairs = 0;
  size_t minPairs = SIZE_MAX, maxPairs = 0;
  std::vector<float> buf;
  for (int f = 1; f <= 1000; ++f) {
    b->RunFrame();
    b->DrainSamples(buf);
    ASSERT_EQ(buf.size() % 2, 0u);
    for (size_t i = 0; i < buf.size(); i += 2) {
      ASSERT_EQ(buf[i], buf[i + 1]);
      ASSERT_GE(buf[i], -1.0f);
      ASSERT_LE(buf[i], 1.0f);
    }
    pairs += buf.size() / 2;
    minPairs = std::min(minPairs, buf.size() / 2);
    maxPairs = std::max(maxPairs, buf.size() / 2);
    if (f == 1) {
      EXPECT_EQ(b->frameMain, 50688u);
      EXPECT_GE(b->Main.Cycles, 50688u);
      EXPECT_LT(b->Main.Cycles, 50688u + 23);
    }
  }
  EXPECT_EQ(b->Frames, 1000u);
  EXPECT_EQ(b->frameMain, 50688000u);
  EXPECT_GE(b->Main.Cycles, 50688000u);
  EXPECT_LT(b->Main.Cycles, 50688000u + 23);
  EXPECT_NEAR(b->frameSound, 29531238.0, 1e-6);
  EXPECT_GE(b->Sound.Cycles, 29531238u);
  EXPECT_LT(b->Sound.Cycles, 29531238u + 23);
  EXPECT_GE(minPairs, 799u);
  EXPECT_LE(maxPairs, 801u);
  EXPECT_NEAR(static_cast<double>(pairs), 799986.0, 2.0);
  EXPECT_GT(commands, 1000);
}

TEST(Scheduler, InterruptCyclesFeedTheSoundPath) {
  auto roms = std::make_unique<assets::ROMs>();
  // Main: toggles latch bit 1 for ever, a rising edge every 50 cycles or so.
  place(roms->Main, 0x0000, {
      0xAF,              // 0000 XOR A
      0x32, 0x81, 0xA1,  // 0001 LD (A181h),A
      0x3C,              // 0004 INC A
      0x32, 0x81, 0xA1,  // 0005 LD (A181h),A
      0x18, 0xF6,        // 0008 JR 0000h
  });
  // Sound: counts accepted interrupts in HL.
  place(roms->Sound, 0x0000, {
      0x21, 0x00, 0x00,  // 0000 LD HL,0
      0xED, 0x56,        // 0003 IM 1
      0xFB,              // 0005 EI
      0x18, 0xFE,        // 0006 JR 0006h
  });
  place(roms->Sound, 0x0038, {
      0x23,              // 0038 INC HL
      0xFB,              // 0039 EI
      0xED, 0x4D,        // 003A RETI
  });
  auto b = New(*roms);
  // One output sample per chip tick, so the samples count the ticks.
  b->SetRate(223722);
  b->RunFrame();
  const auto samples = b->DrainSamples();
  const uint64_t irqs = b->Sound.HL();
  EXPECT_GT(irqs, 100u);
  EXPECT_EQ(samples.size() / 2 * 8 + static_cast<uint64_t>(b->snd.pending), b->Sound.Cycles);
  EXPECT_LT(b->snd.pending, 8);
}

// Whatever the two processors execute, every frame ends on time and the sound stays
// well formed.
TEST(Scheduler, RandomProgramsAlwaysFinishTheFrame) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    auto roms = std::make_unique<assets::ROMs>();
    uint32_t x = seed * 2654435761u;
    auto next = [&] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return static_cast<uint8_t>(x);
    };
    for (auto& v : roms->Main) v = next();
    for (auto& v : roms->Sound) v = next();
    auto b = New(*roms);
    b->SetRate(48484);
    for (int f = 1; f <= 30; ++f) {
      b->RunFrame();
      const auto s = b->DrainSamples();
      ASSERT_EQ(s.size() % 2, 0u);
      for (size_t i = 0; i < s.size(); i += 2) {
        ASSERT_EQ(s[i], s[i + 1]);
        ASSERT_TRUE(s[i] >= -1.0f && s[i] <= 1.0f) << s[i];
      }
      ASSERT_GE(s.size(), 2 * 799u);
      ASSERT_LE(s.size(), 2 * 801u);
    }
    EXPECT_EQ(b->Frames, 30u);
    EXPECT_GE(b->Main.Cycles, 30u * 50688);
    EXPECT_LT(b->Main.Cycles, 30u * 50688 + 23);
    EXPECT_GE(b->Sound.Cycles, static_cast<uint64_t>(b->frameSound));
    // The last step may follow an accepted mode 2 interrupt: 19 + 23 cycles at most.
    EXPECT_LT(b->Sound.Cycles, static_cast<uint64_t>(b->frameSound) + 19 + 23);
  }
}

}  // namespace
}  // namespace zandik::board
