/*
 * Turns logical controls into active-low input bytes: each byte starts at 0xFF and each pressed
 * control clears its bit. In1's byte is returned again as In2.
 */
#include "machine/input.h"

#include "board/board.h"

namespace zandik::machine {

Inputs Compose(const Controls& c, int64_t& coin) {
  uint8_t in1 = 0xFF;
  if (c.Up) {
    in1 &= ~board::in1::Up;
  } else if (c.Down) {
    in1 &= ~board::in1::Down;
  }
  if (c.Fire) in1 &= ~board::in1::Fire;

  uint8_t in0 = 0xFF;
  if (c.Start1) in0 &= ~board::in0::Start1;
  if (c.Start2) in0 &= ~board::in0::Start2;
  if (c.Coin) coin = coinPulse;
  if (coin > 0) {
    coin--;
    in0 &= ~board::in0::Coin;
  }
  if (c.Service) in0 &= ~board::in0::Service;
  return {in0, in1, in1};
}

}  // namespace zandik::machine
