// Verifying a movie: the machine replays it as fast as it can, draws nothing, checks
// every hash the movie holds, and says what the run was.
//
// What is checked: the file whole (framing, checksum, the header's fields, the
// hashes' places); the ROM set, file by file against the header; a power-on start
// against the machine switched on afresh with the header's DIP banks (the starting
// state must be exactly that); the header's DIP banks against the starting state;
// then the machine's hash after every 60th frame and after the last. The first hash
// that differs ends the replay: the run departed from the recording between the
// checkpoint before it and that frame.
//
// What is reported: where the run began, its length, the games the statistics tracker
// saw with their final scores, the ROM set, the program that recorded it and the
// assists it noted. The assists are the recording program's word: a replay proves that
// the inputs make the run, not how a person came to enter them.
//
// A movie made before headers existed replays the same but proves nothing about its
// start or its course: it comes out Unverified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assets/roms.h"
#include "error/error.h"
#include "machine/movie.h"
#include "state/state.h"

namespace zandik::machine {

// One game the tracker saw, by movie frames: seen from frame From (the count of frames
// played when it was first seen) to To (when it was seen over, or the last frame).
struct gameSeen {
  uint32_t From = 0, To = 0;
  bool Ended = false;    // over before the movie ended
  bool Earlier = false;  // under way when the movie began (a state's start)
  int64_t Score = 0;     // at its last frame
  int64_t Arrows = 0, Wolves = 0;
  friend bool operator==(const gameSeen&, const gameSeen&) = default;
};

enum class Verdict : uint8_t {
  Verified,    // every check held
  Differs,     // a hash differs: the replay departed at Departed
  Unverified,  // a movie without a header: replayed, nothing to check it against
};

struct certificate {
  state::Digest File{};               // SHA-256 of the movie file
  std::optional<movieHeader> Header;  // absent: made before headers
  state::FileDigests ROMs{};          // the set it was replayed with
  std::size_t Frames = 0;             // frames the movie holds
  std::size_t Played = 0;             // frames replayed (up to a difference)
  std::size_t Hashes = 0, Matched = 0;
  std::size_t Departed = 0;   // the checkpoint frame whose hash differed
  std::size_t LastMatch = 0;  // the last checkpoint frame that matched before it
  std::vector<gameSeen> Games;
  Verdict Result = Verdict::Unverified;
};

// The output rate of a program whose sound device runs at 48,000 Hz: the rate of
// every movie made before headers (which do not say theirs).
inline constexpr int usualRate = 48484;

// Verifies a movie against a ROM set. A movie that cannot be checked (damaged, cut
// short, for other ROMs, of an unknown format, or claiming a start it does not hold)
// is refused with the reason; otherwise c holds the certificate, whatever its verdict.
Result<void> Verify(const assets::ROMs& roms, std::span<const uint8_t> file, certificate& c);

// A movie of `frames` board frames lasts this many milliseconds of the board's time
// (264 lines at 16,000 lines a second: 16.5 ms a frame).
constexpr uint64_t DurationMs(uint64_t frames) { return frames * 33 / 2; }

}  // namespace zandik::machine
