// Input movies: the board's inputs for every frame, from a starting state, replayed
// bit for bit, with what a replay needs to prove that it went the same way.
//
// A movie file is a state file (state/state.h) with these sections:
//   the machine as the recording began: a player's state (the board and the coin
//     pulse);
//   "INPT"  u32 count of frames, then per frame the resets made before it, the three
//           input bytes and the two DIP banks, in the order they reach the board;
//   "HEAD"  what the recording is (movieHeader): u32 format, u8 start (0 a state,
//           1 power-on), the recording program's name, version and source revision
//           (texts: u8 length and printable ASCII), u32 the board's output rate,
//           u8 DSW0, u8 DSW1 and u8 view, flag statistics mode, as the recording
//           began; u8 count of ROM files, each a text (its name) and its SHA-256;
//           u32 count of assists, each u8 kind, u8 depth, u32 first frame, u32 end
//           frame, u32 updates;
//   "HASH"  u32 interval, u32 count, then per checkpoint u32 frame and u64 machine
//           hash (HashState) after that frame: after every interval-th frame and after
//           the last one.
// Replaying loads the state and, before each frame, makes the resets and sets the
// five bytes; nothing else reaches the board, so the replay repeats the recording
// exactly. Movies made before the header existed hold neither HEAD nor HASH: they
// replay the same and say nothing about themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "error/error.h"
#include "state/state.h"

namespace zandik::machine {

inline constexpr uint32_t movieTag = state::Tag("INPT");
inline constexpr uint32_t headerTag = state::Tag("HEAD");
inline constexpr uint32_t hashTag = state::Tag("HASH");
// The header format this program writes and the newest it reads.
inline constexpr uint32_t movieFormat = 1;
// Frames between two checkpoints.
inline constexpr uint32_t hashEvery = 60;
// More resets than this before one frame cannot come from one update.
inline constexpr uint8_t maxResetsPerFrame = 16;
// Run-ahead deeper than this is not something a player chooses.
inline constexpr uint8_t maxAssistDepth = 16;

struct movieFrame {
  uint8_t Resets = 0;
  uint8_t In0 = 0xFF, In1 = 0xFF, In2 = 0xFF;
  uint8_t DSW0 = 0xFF, DSW1 = 0xFF;
  friend bool operator==(const movieFrame&, const movieFrame&) = default;
};

// Where a recording began.
enum class Start : uint8_t {
  State = 0,    // the machine as it was (F9 during play)
  PowerOn = 1,  // the machine switched on afresh, its DIP banks as set
};

// What helped the player while a recording ran. The game sees none of it (its inputs
// are in the frames); the log says how the inputs were made.
enum class Assist : uint8_t {
  Pause = 1,        // the game stood still: Updates paused updates
  Advance = 2,      // frames run one at a time while paused
  FastForward = 3,  // frames run several to an update
  RunAhead = 4,     // frames shown Depth frames ahead of the game
};
inline constexpr uint8_t lastAssist = 4;

// One stretch of an assist: frames From to To (To not included; a pause that
// advanced no frame has From == To) and the updates it lasted.
struct assist {
  Assist Kind = Assist::Pause;
  uint8_t Depth = 0;  // run-ahead's frames; 0 for the others
  uint32_t From = 0, To = 0;
  uint32_t Updates = 0;
  friend bool operator==(const assist&, const assist&) = default;
};

struct movieHeader {
  uint32_t Format = movieFormat;
  Start Begins = Start::State;
  std::string Program, Version, Revision;
  uint32_t Rate = 0;  // the board's output rate, samples a second
  uint8_t DSW0 = 0xFF, DSW1 = 0xFF;
  uint8_t View = 0;  // 0 landscape, 1 classic
  bool Plus = false;
  state::FileDigests ROMs{};
  std::vector<assist> Assists;
  friend bool operator==(const movieHeader&, const movieHeader&) = default;
};

struct checkpoint {
  uint32_t Frame = 0;
  uint64_t Hash = 0;
  friend bool operator==(const checkpoint&, const checkpoint&) = default;
};

struct movie {
  std::vector<state::Section> Start;  // the sections of the state it begins from
  std::vector<movieFrame> Frames;
  std::optional<movieHeader> Header;  // absent in movies made before headers
  std::vector<checkpoint> Hashes;     // with a header: where checkpointsFor says
};

// The frames a movie of n frames holds a hash after: every hashEvery-th and the last.
std::size_t checkpointsFor(std::size_t frames);
inline bool isCheckpoint(std::size_t frame, std::size_t frames) {
  return frame % hashEvery == 0 || frame == frames;
}

// The movie file.
std::vector<uint8_t> EncodeMovie(const state::Digest& roms, const movie& m);
// Checks a movie file whole against the ROM set it is to be played with (its
// fingerprint and its files' digests): the movie, or why it is refused (the file check
// that failed, Version for a header of a newer format, OtherROMs for another set,
// with the names of the files that differ when its header names them, or Malformed).
Result<movie> DecodeMovie(std::span<const uint8_t> file, const state::Digest& roms, const state::FileDigests& files);

// A hash of the whole machine state: FNV-1a, 64 bits, over the board section.
// scratch holds the section (storage reused).
uint64_t HashState(const board::Board& b, std::vector<uint8_t>& scratch);
// The same as 16 hex digits: the runner prints it to show that a replay matches.
std::string StateHash(const board::Board& b);
std::string HashText(uint64_t h);

}  // namespace zandik::machine
