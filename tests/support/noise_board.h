// A board over noise: tile and sprite ROMs, colour PROMs, video, colour and sprite RAM
// all filled from one small pseudo-random sequence, so that every drawing path sees
// arbitrary values. The same seed gives the same board; Next continues the sequence for
// whatever a user wants to set on top.
#pragma once

#include <cstdint>
#include <memory>

#include "assets/roms.h"
#include "board/board.h"
#include "board/gfx.h"

namespace zandik::testing {

struct NoiseBoard {
  uint32_t s;
  std::unique_ptr<assets::ROMs> roms = std::make_unique<assets::ROMs>();
  std::unique_ptr<board::Board> b;
  std::unique_ptr<board::Gfx> gfx;

  explicit NoiseBoard(uint32_t seed) : s(seed) {
    for (auto& v : roms->Tiles) v = Next();
    for (auto& v : roms->Sprites) v = Next();
    for (auto& v : roms->PROM) v = Next();
    gfx = board::NewGfx(roms->PROM, roms->Tiles, roms->Sprites);
    b = std::make_unique<board::Board>(*roms);
    for (auto& v : b->VideoRAM) v = Next();
    for (auto& v : b->ColorRAM) v = Next();
    for (auto& bank : b->SpriteRAM)
      for (auto& v : bank) v = Next();
  }

  uint8_t Next() {
    s = s * 1103515245 + 12345;
    return static_cast<uint8_t>(s >> 16);
  }
};

}  // namespace zandik::testing
