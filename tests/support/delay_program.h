// A board program whose picture answers the fire button a fixed number of frames
// after it reads it, as many games do, and which keeps the input bytes it read where
// a test can see them through the picture memory.
//
// Main processor: turns the frame interrupt on and halts. Each frame interrupt shifts
// the last eight In0 bytes along video RAM 0-7 and the last eight In1 bytes along
// 8-15 (newest first; map row 0, never on screen), then colours the tile of map row
// 8, column 0 by the fire bit of the In1 byte read `delay` frames before: colour
// group 1 (white) while that frame's fire was held, group 0 (black) otherwise. The
// sound processor runs NOPs.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "assets/roms.h"

namespace zandik::testing {

inline constexpr uint16_t delayIn0 = 0x000, delayIn1 = 0x008;  // video RAM indexes
inline constexpr int delayCell = 8 * 32;                         // colour RAM index

// delay: 0 to 7 frames.
inline assets::ROMs DelayROMs(int delay) {
  assets::ROMs r;
  auto place = [&r](uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) r.Main[at++] = v;
  };
  place(0x0000, {
      0x31, 0x00, 0x90,  // 0000 LD SP,9000h
      0x3E, 0x01,        // 0003 LD A,1
      0x32, 0x80, 0xA1,  // 0005 LD (A180h),A     frame interrupt on
      0x76,              // 0008 HALT
      0x18, 0xFD,        // 0009 JR 0008h
  });
  place(0x0066, {
      0xF5, 0xC5, 0xD5, 0xE5,  // 0066 PUSH AF, BC, DE, HL
      0x21, 0x06, 0x84,        // 006A LD HL,8406h
      0x11, 0x07, 0x84,        // 006D LD DE,8407h
      0x01, 0x07, 0x00,        // 0070 LD BC,7
      0xED, 0xB8,              // 0073 LDDR              In0 history one along
      0x3A, 0x80, 0xA0,        // 0075 LD A,(A080h)
      0x32, 0x00, 0x84,        // 0078 LD (8400h),A
      0x21, 0x0E, 0x84,        // 007B LD HL,840Eh
      0x11, 0x0F, 0x84,        // 007E LD DE,840Fh
      0x01, 0x07, 0x00,        // 0081 LD BC,7
      0xED, 0xB8,              // 0084 LDDR              In1 history one along
      0x3A, 0xA0, 0xA0,        // 0086 LD A,(A0A0h)
      0x32, 0x08, 0x84,        // 0089 LD (8408h),A
      0x3A, static_cast<uint8_t>(0x08 + delay), 0x84,  // 008C LD A,(8408h+delay)
      0x2F,                    // 008F CPL               fire held: bit 4 set
      0x0F, 0x0F, 0x0F, 0x0F,  // 0090 RRCA x4
      0xE6, 0x01,              // 0094 AND 1
      0x32, 0x00, 0x81,        // 0096 LD (8100h),A      map row 8, column 0
      0xE1, 0xD1, 0xC1, 0xF1,  // 0099 POP HL, DE, BC, AF
      0xED, 0x45,              // 009D RETN
  });
  // Tiles are blank (pixel value 0): colour group 0 shows palette entry 16 (black),
  // group 1 entry 17 (white).
  r.PROM[17] = 0xFF;
  r.PROM[32 + 16] = 1;
  return r;
}

}  // namespace zandik::testing
