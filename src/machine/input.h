// The game's controls as the board sees them: one record of logical controls, turned
// into the three input bytes by one function.
//
// Every front end maps what it reads (keys and the desktop's gamepads through their
// bindings and the pad logic, the RetroPad, a movie's script) to Controls; Compose is
// the only place that knows the bits (named in board/board.h). A coin is a pulse: the
// coin input goes active for coinPulse consecutive updates from the update of the
// drop, and a drop during a pulse starts it again.
#pragma once

#include <cstdint>

namespace zandik::machine {

// Updates for which one coin holds the coin input active.
inline constexpr int64_t coinPulse = 4;

// One update's controls; all false: nothing pressed.
struct Controls {
  bool Up = false;
  bool Down = false;  // up wins when both are held
  bool Fire = false;
  bool Start1 = false;
  bool Start2 = false;
  bool Coin = false;     // a coin drops in this update
  bool Service = false;  // the service input (the second coin slot), while held
  friend bool operator==(const Controls&, const Controls&) = default;
};

struct Inputs {
  uint8_t In0 = 0xFF, In1 = 0xFF, In2 = 0xFF;
  friend bool operator==(const Inputs&, const Inputs&) = default;
};

// The input bytes for c. coin is the running pulse (updates left); a drop restarts it
// at coinPulse, and each call spends one update of it.
Inputs Compose(const Controls& c, int64_t& coin);

}  // namespace zandik::machine
