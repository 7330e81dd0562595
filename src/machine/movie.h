// Input movies: the board's inputs for every frame, from a starting state, replayed
// bit for bit.
//
// A movie file is a state file (state/state.h) whose sections hold the machine as the
// recording began (a player's state: the board and the coin pulse), plus an "INPT" section: a u32 count of frames,
// then per frame the resets made before it, the three input bytes and the two DIP
// banks, in the order they reach the board. Replaying loads the state and, before
// each frame, makes the resets and sets the five bytes; nothing else reaches the
// board, so the replay repeats the recording exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "state/state.h"

namespace zandik::machine {

inline constexpr uint32_t movieTag = state::Tag("INPT");
// More resets than this before one frame cannot come from one update.
inline constexpr uint8_t maxResetsPerFrame = 16;

struct movieFrame {
  uint8_t Resets = 0;
  uint8_t In0 = 0xFF, In1 = 0xFF, In2 = 0xFF;
  uint8_t DSW0 = 0xFF, DSW1 = 0xFF;
  friend bool operator==(const movieFrame&, const movieFrame&) = default;
};

struct movie {
  std::vector<state::Section> Start;  // the sections of the state it begins from
  std::vector<movieFrame> Frames;
};

// The movie file.
std::vector<uint8_t> EncodeMovie(const state::Digest& roms, const movie& m);
// Checks a movie file whole: the movie, or why it is refused (the file check that
// failed, or Malformed for the inputs).
Result<movie> DecodeMovie(std::span<const uint8_t> file, const state::Digest& roms);

// A hash of the whole machine state (FNV-1a, 64 bits, over the board section), as
// 16 hex digits: the runner prints it to show that a replay matches.
std::string StateHash(const board::Board& b);

}  // namespace zandik::machine
