// RunFrame against the frame as the board's timing defines it, written out plainly:
// scan line by scan line, the main processor to its line target, then the sound
// processor instruction by instruction, its interrupt offered before each one and its
// cycles counted after each one. RunFrame takes shortcuts (the main processor's whole
// frame first, stretches of sound instructions between catch-ups, idling in one call);
// nothing of them may show.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "busy_programs.h"

namespace zandik::board {
namespace {

using testprog::place;

void plainFrame(Board& b) {
  const uint64_t fm = b.frameMain;
  const double fs = b.frameSound;
  b.inFrame = true;
  for (int line = 0; line < linesPerFrame; ++line) {
    if (line == nmiLine && b.nmiEnable) b.Main.NMI();
    while (b.Main.Cycles < fm + mainPerLine * static_cast<uint64_t>(line + 1)) b.Main.Step();
    const auto target = static_cast<uint64_t>((line + 1) * soundPerLine + fs);
    while (b.Sound.Cycles < target) {
      const uint64_t c0 = b.Sound.Cycles;
      // A chip write inside the interrupt's push or the instruction sees the count as
      // it stood before both.
      b.soundCounted = c0;
      if (b.soundIRQ && b.Sound.IRQ(0xFF)) b.soundIRQ = false;
      b.soundCounted = b.Sound.Cycles;
      b.Sound.Step();
      b.snd.pending += static_cast<int64_t>(b.Sound.Cycles - c0);
      if (b.snd.pending >= syncThreshold) b.noteSync(-1, 0, 0);
    }
  }
  b.inFrame = false;
  b.runEvents();
  b.frameMain = fm + mainPerFrame;
  b.frameSound = fs + soundPerFrame;
  ++b.Frames;
}

template <class Core>
auto cpuFields(const Core& c) {
  return std::make_tuple(c.A, c.F, c.B, c.C, c.D, c.E, c.H, c.L, c.A_, c.F_, c.B_, c.C_, c.D_, c.E_,
                         c.H_, c.L_, c.IX, c.IY, c.SP, c.PC, c.I, c.R, c.IFF1, c.IFF2, c.IM,
                         c.Halted, c.eiPending, c.Cycles, c.Q);
}

auto chipFields(const ay8910::Chip& c) {
  return std::make_tuple(c.Reg, c.addr, c.tone, c.out, c.noiseC, c.lfsr, c.noise, c.envC, c.envPos,
                         c.envHold, c.envAtt, c.envOn);
}

auto boardFields(const Board& b) {
  return std::make_tuple(cpuFields(b.Main), cpuFields(b.Sound), chipFields(b.AY[0]), chipFields(b.AY[1]),
                         b.RAM, b.ColorRAM, b.VideoRAM, b.SpriteRAM, b.SoundRAM, b.latch, b.nmiEnable,
                         b.soundCmd, b.soundIRQ, b.Filter, b.Mute, b.snd.pending, b.snd.tickAcc,
                         b.snd.sum, b.snd.n, b.snd.lp, b.snd.hpX, b.snd.hpY, b.frameMain,
                         b.frameSound, b.Frames);
}

// Main processor handing things to the sound side at ever different points of its
// lines: a command, a rising edge on latch bit 1 and the mute bit from a counter,
// then an EI and a delay that grows with the counter.
std::unique_ptr<assets::ROMs> handOffROMs() {
  auto r = std::make_unique<assets::ROMs>();
  place(r->Main, 0x0000, {
      0x31, 0x00, 0x90,  // 0000 LD SP,9000h
      0x3A, 0x00, 0x88,  // 0003 LD A,(8800h)
      0x3C,              // 0006 INC A
      0x32, 0x00, 0x88,  // 0007 LD (8800h),A
      0x32, 0x00, 0xA1,  // 000A LD (A100h),A     command
      0x0F,              // 000D RRCA
      0x32, 0x82, 0xA1,  // 000E LD (A182h),A     mute = bit 1 of the count
      0xAF,              // 0011 XOR A
      0x32, 0x81, 0xA1,  // 0012 LD (A181h),A
      0x3C,              // 0015 INC A
      0x32, 0x81, 0xA1,  // 0016 LD (A181h),A     rising edge
      0x3A, 0x00, 0x88,  // 0019 LD A,(8800h)
      0xE6, 0x7F,        // 001C AND 7Fh
      0x3C,              // 001E INC A
      0x47,              // 001F LD B,A
      0xFB,              // 0020 EI               (nothing interrupts the main processor)
      0x10, 0xFE,        // 0021 DJNZ 0021h
      0x18, 0xDE,        // 0023 JR 0003h
  });
  testprog::busySound(*r);
  return r;
}

// Sound programs that wait in a loop at 0100h, under the hand-offs' main processor
// (commands and interrupts at ever different points) or the halting one (a command and
// an interrupt once a frame, so that the waits run long). Each turns interrupts on,
// with ports A and B inputs and a handler that stores the command and puts chip 0's
// address latch back on port B.
template <std::size_t N>
std::unique_ptr<assets::ROMs> waiting(const uint8_t (&loop)[N], bool halting) {
  auto r = handOffROMs();
  if (halting) testprog::haltingMain(*r);
  r->Sound = {};
  place(r->Sound, 0x0000, {
      0x31, 0x00, 0x34,  // 0000 LD SP,3400h
      0xED, 0x56,        // 0003 IM 1
      0x3E, 0x07,        // 0005 LD A,7
      0x32, 0x00, 0x50,  // 0007 LD (5000h),A
      0x3E, 0x3F,        // 000A LD A,3Fh         tones and noises off, ports inputs
      0x32, 0x00, 0x40,  // 000C LD (4000h),A
      0xFB,              // 000F EI
      0xC3, 0x00, 0x01,  // 0010 JP 0100h
  });
  place(r->Sound, 0x0038, {
      0xF5,              // 0038 PUSH AF
      0x3E, 0x0E,        // 0039 LD A,14
      0x32, 0x00, 0x50,  // 003B LD (5000h),A
      0x3A, 0x00, 0x40,  // 003E LD A,(4000h)     command
      0x32, 0x20, 0x30,  // 0041 LD (3020h),A
      0x3E, 0x0F,        // 0044 LD A,15
      0x32, 0x00, 0x50,  // 0046 LD (5000h),A
      0xF1,              // 0049 POP AF
      0xFB,              // 004A EI
      0xED, 0x4D,        // 004B RETI
  });
  for (std::size_t i = 0; i < N; ++i) r->Sound[0x0100 + i] = loop[i];
  return r;
}

// Polls the timer as a game does: laps that change nothing until the timer steps, then
// a count of the steps in RAM and in chip 1's R0.
std::unique_ptr<assets::ROMs> pollingROMs() {
  static const uint8_t loop[] = {
      0x3E, 0x0F,        // 0100 LD A,15
      0x32, 0x00, 0x50,  // 0102 LD (5000h),A
      0x3A, 0x00, 0x40,  // 0105 LD A,(4000h)     timer
      0x21, 0x10, 0x30,  // 0108 LD HL,3010h
      0x46,              // 010B LD B,(HL)
      0x77,              // 010C LD (HL),A
      0xB8,              // 010D CP B
      0x28, 0xF0,        // 010E JR Z,0100h
      0x21, 0x11, 0x30,  // 0110 LD HL,3011h
      0x34,              // 0113 INC (HL)
      0x7E,              // 0114 LD A,(HL)
      0x32, 0x00, 0x60,  // 0115 LD (6000h),A     chip 1 R0 = count
      0x18, 0xE6,        // 0118 JR 0100h
  };
  return waiting(loop, false);
}

// Counts laps in RAM while reading the timer: no lap leaves memory as it found it.
std::unique_ptr<assets::ROMs> countingROMs() {
  static const uint8_t loop[] = {
      0x3E, 0x0F,        // 0100 LD A,15
      0x32, 0x00, 0x50,  // 0102 LD (5000h),A
      0x21, 0x00, 0x30,  // 0105 LD HL,3000h
      0x34,              // 0108 INC (HL)
      0x3A, 0x00, 0x40,  // 0109 LD A,(4000h)
      0x18, 0xF7,        // 010C JR 0105h
  };
  return waiting(loop, false);
}

// Adds the timer into B every lap: the laps repeat only while the timer reads 0, and
// must stop repeating the moment it steps.
std::unique_ptr<assets::ROMs> summingROMs() {
  static const uint8_t loop[] = {
      0x3E, 0x0F,        // 0100 LD A,15
      0x32, 0x00, 0x50,  // 0102 LD (5000h),A
      0x3A, 0x00, 0x40,  // 0105 LD A,(4000h)
      0x80,              // 0108 ADD A,B
      0x47,              // 0109 LD B,A
      0x18, 0xF9,        // 010A JR 0105h
  };
  return waiting(loop, true);
}

// Waits on bit 6 of the refresh register: each lap looks like the one before until the
// bit turns, so no lap that reads R may be skipped.
std::unique_ptr<assets::ROMs> refreshROMs() {
  static const uint8_t loop[] = {
      0xED, 0x5F,        // 0100 LD A,R
      0xE6, 0x40,        // 0102 AND 40h
      0x28, 0xFA,        // 0104 JR Z,0100h
      0x21, 0x00, 0x30,  // 0106 LD HL,3000h
      0x34,              // 0109 INC (HL)
      0x18, 0xF4,        // 010A JR 0100h
  };
  return waiting(loop, true);
}

struct Program {
  const char* name;
  std::unique_ptr<assets::ROMs> (*roms)();
  bool hook;
  int skips = -1;  // laps skipped as idle: 0 none, 1 some, -1 either
};

TEST(Schedule, RunFrameMatchesThePlainSchedule) {
  const Program programs[] = {
      {"busy", testprog::busyROMs, false},
      {"halting", testprog::haltingROMs, false},
      {"hand-offs", handOffROMs, false},
      {"hand-offs with a hook", handOffROMs, true},
      {"polling", pollingROMs, false, 1},
      {"counting", countingROMs, false},
      {"summing", summingROMs, false, 1},
      {"refresh", refreshROMs, false, 0},
  };
  for (const Program& p : programs) {
    const auto roms = p.roms();
    auto fast = New(*roms);
    auto plain = New(*roms);
    // With a hook the main processor goes instruction by instruction.
    uint64_t hooked = 0;
    if (p.hook) fast->Hook = [&](uint16_t) { ++hooked; };
    std::vector<uint8_t> fastCmds, plainCmds;
    fast->OnSound = [&](uint8_t c) { fastCmds.push_back(c); };
    plain->OnSound = [&](uint8_t c) { plainCmds.push_back(c); };
    for (Board* b : {fast.get(), plain.get()}) b->SetRate(48484);
    for (int f = 0; f < 300; ++f) {
      fast->In0 = plain->In0 = static_cast<uint8_t>(f * 37);
      fast->RunFrame();
      plainFrame(*plain);
      ASSERT_EQ(boardFields(*fast), boardFields(*plain)) << p.name << ", frame " << f;
      ASSERT_EQ(fast->DrainSamples(), plain->DrainSamples()) << p.name << ", frame " << f;
    }
    EXPECT_EQ(fastCmds, plainCmds) << p.name;
    EXPECT_FALSE(fastCmds.empty()) << p.name;
    EXPECT_EQ(hooked > 0, p.hook) << p.name;
    if (p.skips >= 0) {
      EXPECT_EQ(fast->SkippedLaps > 0, p.skips == 1) << p.name << ": " << fast->SkippedLaps;
    }
    EXPECT_EQ(plain->SkippedLaps, 0u) << p.name;
  }
}

}  // namespace
}  // namespace zandik::board
