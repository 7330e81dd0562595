// Run-ahead's snapshot: the board's state held in memory while the machine looks
// ahead, then put back.
//
// It is the board's state section (board/state.h), about 22 KB, most of it the fixed
// slot for undrained samples, which is empty between frames; writing it and reading it
// back cost about a microsecond. Its storage is made with it, so that taking and
// putting back allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"

namespace zandik::machine {

class boardSnapshot {
 public:
  boardSnapshot();
  // False, with nothing kept, while the board holds more undrained samples than a
  // state can.
  bool Take(const board::Board& b);
  // The board as it was taken. Only for the board it was taken from (or one made
  // from the same ROM set), in this process.
  void Put(board::Board& b) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zandik::machine
