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

// Main processor waiting in HALT for the frame NMI, as a game does between frames. The
// NMI handler counts frames at 8800h, sends the count as a sound command with a rising
// edge on latch bit 1, mutes the sound for eight frames out of sixteen, and puts the
// count and the refresh register into video RAM.
inline void haltingMain(assets::ROMs& r) {
  place(r.Main, 0x0000, {
      0x31, 0x00, 0x90,  // 0000 LD SP,9000h
      0x3E, 0x01,        // 0003 LD A,1
      0x32, 0x80, 0xA1,  // 0005 LD (A180h),A     NMI on
      0x76,              // 0008 HALT
      0x18, 0xFD,        // 0009 JR 0008h
  });
  place(r.Main, 0x0066, {
      0xF5,              // 0066 PUSH AF
      0x3A, 0x00, 0x88,  // 0067 LD A,(8800h)
      0x3C,              // 006A INC A
      0x32, 0x00, 0x88,  // 006B LD (8800h),A
      0x32, 0x00, 0xA1,  // 006E LD (A100h),A     sound command
      0x32, 0x00, 0x84,  // 0071 LD (8400h),A
      0xAF,              // 0074 XOR A
      0x32, 0x81, 0xA1,  // 0075 LD (A181h),A
      0x3C,              // 0078 INC A
      0x32, 0x81, 0xA1,  // 0079 LD (A181h),A     rising edge
      0x3A, 0x00, 0x88,  // 007C LD A,(8800h)
      0x0F,              // 007F RRCA
      0x0F,              // 0080 RRCA
      0x0F,              // 0081 RRCA
      0x32, 0x82, 0xA1,  // 0082 LD (A182h),A     mute = bit 3 of the count
      0xED, 0x5F,        // 0085 LD A,R
      0x32, 0x01, 0x84,  // 0087 LD (8401h),A
      0xF1,              // 008A POP AF
      0xED, 0x45,        // 008B RETN
  });
}

// Sound processor waiting in HALT for its interrupt. The handler writes the command into
// chip 0's R0 and the filter word, the refresh register into chip 1's R0 and the timer
// into chip 0's R2, so that when each instruction runs decides what is heard.
inline void haltingSound(assets::ROMs& r) {
  place(r.Sound, 0x0000, {
      0x31, 0x00, 0x34,  // 0000 LD SP,3400h
      0xC3, 0x00, 0x01,  // 0003 JP 0100h
  });
  place(r.Sound, 0x0038, {
      0xF5,              // 0038 PUSH AF
      0xE5,              // 0039 PUSH HL
      0x3E, 0x0E,        // 003A LD A,14
      0x32, 0x00, 0x50,  // 003C LD (5000h),A
      0x3A, 0x00, 0x40,  // 003F LD A,(4000h)     command
      0x6F,              // 0042 LD L,A
      0x26, 0x80,        // 0043 LD H,80h
      0x77,              // 0045 LD (HL),A        filter word = command
      0xAF,              // 0046 XOR A
      0x32, 0x00, 0x50,  // 0047 LD (5000h),A
      0x7D,              // 004A LD A,L
      0x32, 0x00, 0x40,  // 004B LD (4000h),A     chip 0 R0 = command
      0xAF,              // 004E XOR A
      0x32, 0x00, 0x70,  // 004F LD (7000h),A
      0xED, 0x5F,        // 0052 LD A,R
      0x32, 0x00, 0x60,  // 0054 LD (6000h),A     chip 1 R0 = R
      0x3E, 0x0F,        // 0057 LD A,15
      0x32, 0x00, 0x50,  // 0059 LD (5000h),A
      0x3A, 0x00, 0x40,  // 005C LD A,(4000h)     timer
      0x6F,              // 005F LD L,A
      0x3E, 0x02,        // 0060 LD A,2
      0x32, 0x00, 0x50,  // 0062 LD (5000h),A
      0x7D,              // 0065 LD A,L
      0x32, 0x00, 0x40,  // 0066 LD (4000h),A     chip 0 R2 = timer
      0xE1,              // 0069 POP HL
      0xF1,              // 006A POP AF
      0xFB,              // 006B EI
      0xED, 0x4D,        // 006C RETI
  });
  place(r.Sound, 0x0100, {
      0xED, 0x56,        // 0100 IM 1
      0x3E, 0x07,        // 0102 LD A,7
      0x32, 0x00, 0x50,  // 0104 LD (5000h),A
      0x32, 0x00, 0x70,  // 0107 LD (7000h),A
      0x3E, 0x3C,        // 010A LD A,3Ch         tones A and B on, ports inputs
      0x32, 0x00, 0x40,  // 010C LD (4000h),A
      0x32, 0x00, 0x60,  // 010F LD (6000h),A
      0x3E, 0x08,        // 0112 LD A,8
      0x32, 0x00, 0x50,  // 0114 LD (5000h),A
      0x32, 0x00, 0x70,  // 0117 LD (7000h),A
      0x3E, 0x0F,        // 011A LD A,0Fh
      0x32, 0x00, 0x40,  // 011C LD (4000h),A
      0x32, 0x00, 0x60,  // 011F LD (6000h),A
      0x3E, 0x09,        // 0122 LD A,9
      0x32, 0x00, 0x50,  // 0124 LD (5000h),A
      0x32, 0x00, 0x70,  // 0127 LD (7000h),A
      0x3E, 0x0C,        // 012A LD A,0Ch
      0x32, 0x00, 0x40,  // 012C LD (4000h),A
      0x32, 0x00, 0x60,  // 012F LD (6000h),A
      0xFB,              // 0132 EI
      0x76,              // 0133 HALT
      0x18, 0xFD,        // 0134 JR 0133h
  });
}

inline std::unique_ptr<assets::ROMs> haltingROMs() {
  auto r = std::make_unique<assets::ROMs>();
  haltingMain(*r);
  haltingSound(*r);
  return r;
}

}  // namespace zandik::board::testprog
