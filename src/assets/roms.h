// The ROM images of one game set, placed in the board's five regions.
#pragma once

#include <array>
#include <cstdint>

namespace zandik::assets {

struct ROMs {
  std::array<uint8_t, 32768> Main{};   // main processor program, 0x0000-0x7FFF
  std::array<uint8_t, 8192> Sound{};   // sound processor program, 0x0000-0x1FFF
  std::array<uint8_t, 8192> Tiles{};   // tile bit planes
  std::array<uint8_t, 8192> Sprites{}; // sprite bit planes
  std::array<uint8_t, 544> PROM{};     // palette, tile lookup at 0x020, sprite lookup at 0x120
};

}  // namespace zandik::assets
