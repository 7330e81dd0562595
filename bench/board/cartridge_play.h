// The cartridge scenario that the board benchmark times and the profiling driver counts:
// power-on, two seconds of attract mode, a coin, a start, then the player moving up, down
// and firing in turn, with a drain after every frame as the cabinet does it.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"

namespace zandik::board::bench {

class CartridgePlay {
 public:
  explicit CartridgePlay(Board& b) : b_(b) {
    b_.SetRate(48484);
    for (int i = 0; i < 120; ++i) frame(0xFF, 0xFF);
    for (int i = 0; i < 4; ++i) frame(0xFE, 0xFF);   // coin pulse
    for (int i = 0; i < 60; ++i) frame(0xFF, 0xFF);
    for (int i = 0; i < 10; ++i) frame(0xF7, 0xFF);  // start 1
  }

  // One frame of play: up, down and fire in turn, 30 frames each, so the game has
  // something to do and to sound.
  void Next() {
    const uint64_t phase = (n_ / 30) % 3;
    frame(0xFF, phase == 0 ? 0xFB : phase == 1 ? 0xF7 : 0xEF);
    ++n_;
  }

  const std::vector<float>& Samples() const { return buf_; }

 private:
  void frame(uint8_t in0, uint8_t in1) {
    b_.In0 = in0;
    b_.In1 = b_.In2 = in1;
    b_.RunFrame();
    b_.DrainSamples(buf_);
  }

  Board& b_;
  std::vector<float> buf_;
  uint64_t n_ = 0;
};

}  // namespace zandik::board::bench
