// Hand-assembled programs that keep both processors of the board busy with the kind of
// traffic a game makes: RAM and video RAM loops, input reads, sound commands with their
// interrupts, the frame NMI, chip register writes, port reads and filter changes.
// Shared by the board's tests and its benchmark.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "assets/roms.h"

namespace zandik::board::testprog {

// Copies bytes into a ROM image at an address.
template <class Image>
void place(Image& img, uint16_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) img[at++] = v;
}

// Main processor: turns the NMI on, then forever adds In0 into 256 bytes of work RAM
// and copies them into video RAM, sends the running sum as a sound command with a
// rising edge on latch bit 1, and block-copies sprite bank 0 into bank 1. The NMI
// handler counts frames at 0x8800.
inline void busyMain(assets::ROMs& r) {
  place(r.Main, 0x0000, {
      0x31, 0x00, 0x90,  // 0000 LD SP,9000h
      0x3E, 0x01,        // 0003 LD A,1
      0x32, 0x80, 0xA1,  // 0005 LD (A180h),A     NMI on
      0x21, 0x00, 0x88,  // 0008 LD HL,8800h
      0x11, 0x00, 0x84,  // 000B LD DE,8400h
      0x06, 0x00,        // 000E LD B,0
      0x3A, 0x80, 0xA0,  // 0010 LD A,(A080h)     In0
      0x86,              // 0013 ADD A,(HL)
      0x77,              // 0014 LD (HL),A
      0x12,              // 0015 LD (DE),A
      0x23,              // 0016 INC HL
      0x13,              // 0017 INC DE
      0x10, 0xF6,        // 0018 DJNZ 0010h
      0x32, 0x00, 0xA1,  // 001A LD (A100h),A     sound command
      0xAF,              // 001D XOR A
      0x32, 0x81, 0xA1,  // 001E LD (A181h),A
      0x3C,              // 0021 INC A
      0x32, 0x81, 0xA1,  // 0022 LD (A181h),A     rising edge
      0x21, 0x00, 0x90,  // 0025 LD HL,9000h
      0x11, 0x00, 0x94,  // 0028 LD DE,9400h
      0x01, 0x40, 0x00,  // 002B LD BC,0040h
      0xED, 0xB0,        // 002E LDIR
      0x18, 0xD6,        // 0030 JR 0008h
  });
  place(r.Main, 0x0066, {
      0xF5,              // 0066 PUSH AF
      0x3A, 0x00, 0x88,  // 0067 LD A,(8800h)
      0x3C,              // 006A INC A
      0x32, 0x00, 0x88,  // 006B LD (8800h),A
      0xF1,              // 006E POP AF
      0xED, 0x45,        // 006F RETN
  });
}

// Sound processor: sets both chips' mixers (tones on, ports inputs) and amplitudes,
// then forever bumps 32 bytes of sound RAM and writes each into both chips' R0 and the
// filter word. The interrupt handler reads the command (port A) into 3300h and the
// timer (port B) into 3301h.
inline void busySound(assets::ROMs& r) {
  place(r.Sound, 0x0000, {
      0x31, 0x00, 0x34,  // 0000 LD SP,3400h
      0xC3, 0x00, 0x01,  // 0003 JP 0100h
  });
  place(r.Sound, 0x0038, {
      0xF5,              // 0038 PUSH AF
      0x3E, 0x0E,        // 0039 LD A,14
      0x32, 0x00, 0x50,  // 003B LD (5000h),A
      0x3A, 0x00, 0x40,  // 003E LD A,(4000h)     command
      0x32, 0x00, 0x33,  // 0041 LD (3300h),A
      0x3E, 0x0F,        // 0044 LD A,15
      0x32, 0x00, 0x50,  // 0046 LD (5000h),A
      0x3A, 0x00, 0x40,  // 0049 LD A,(4000h)     timer
      0x32, 0x01, 0x33,  // 004C LD (3301h),A
      0xF1,              // 004F POP AF
      0xFB,              // 0050 EI
      0xED, 0x4D,        // 0051 RETI
  });
  place(r.Sound, 0x0100, {
      0xED, 0x56,        // 0100 IM 1
      0x3E, 0x07,        // 0102 LD A,7
      0x32, 0x00, 0x50,  // 0104 LD (5000h),A
      0x32, 0x00, 0x70,  // 0107 LD (7000h),A
      0x3E, 0x38,        // 010A LD A,38h
      0x32, 0x00, 0x40,  // 010C LD (4000h),A
      0x32, 0x00, 0x60,  // 010F LD (6000h),A
      0x3E, 0x08,        // 0112 LD A,8
      0x32, 0x00, 0x50,  // 0114 LD (5000h),A
      0x32, 0x00, 0x70,  // 0117 LD (7000h),A
      0x3E, 0x0F,        // 011A LD A,0Fh
      0x32, 0x00, 0x40,  // 011C LD (4000h),A
      0x32, 0x00, 0x60,  // 011F LD (6000h),A
      0xFB,              // 0122 EI
      0x21, 0x00, 0x30,  // 0123 LD HL,3000h
      0x06, 0x20,        // 0126 LD B,32
      0xAF,              // 0128 XOR A
      0x32, 0x00, 0x50,  // 0129 LD (5000h),A
      0x32, 0x00, 0x70,  // 012C LD (7000h),A
      0x7E,              // 012F LD A,(HL)
      0x3C,              // 0130 INC A
      0x77,              // 0131 LD (HL),A
      0x32, 0x00, 0x40,  // 0132 LD (4000h),A
      0x32, 0x00, 0x60,  // 0135 LD (6000h),A
      0x32, 0x55, 0x8A,  // 0138 LD (8A55h),A     filter word A55h
      0x23,              // 013B INC HL
      0x10, 0xEA,        // 013C DJNZ 0128h
      0x32, 0x00, 0x80,  // 013E LD (8000h),A     filter word 0
      0x18, 0xE0,        // 0141 JR 0123h
  });
}

inline std::unique_ptr<assets::ROMs> busyROMs() {
  auto r = std::make_unique<assets::ROMs>();
  busyMain(*r);
  busySound(*r);
  return r;
}

}  // namespace zandik::board::testprog
