// The machine tests' small board program, and the board's state as bytes to compare.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "assets/assets.h"
#include "board/state.h"
#include "machine/machine.h"

namespace zandik::machine::fixture {

// A main program that sends sound command 1 (an arrow, to the tracker) over and over:
//   0000 LD A,1; 0002 LD (0xA100),A; 0005 JR 0000
// The sound processor runs NOPs.
inline assets::ROMs arrowROMs() {
  assets::ROMs r;
  const uint8_t prog[] = {0x3E, 0x01, 0x32, 0x00, 0xA1, 0x18, 0xF9};
  std::copy(std::begin(prog), std::end(prog), r.Main.begin());
  return r;
}

// The board's state section, for byte-for-byte comparisons.
inline std::vector<uint8_t> boardBytes(const Machine& m) {
  std::vector<uint8_t> out;
  board::SaveState(m.Board(), out);
  return out;
}

}  // namespace zandik::machine::fixture
