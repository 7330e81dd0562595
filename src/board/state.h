// The board's machine state: everything that can influence a later frame, written and
// read through the byte streams of state/bytes.h, and the state file around it.
//
// The board section holds, in order: the main processor, the sound processor, sound
// chips 0 and 1 (each as its own module writes it), the sound path (pending cycles,
// the fractional sample position, the averaging sum and count, the six low-pass and
// the high-pass states, and the samples not yet drained, in a fixed-size slot of
// maxUndrained values), then work, colour, video, sprite and sound RAM, the three
// input bytes, both DIP banks, the latch and the NMI enable it drives, the sound
// command, the pending sound interrupt, the filter word, Mute, Frames and the frame
// scheduler's two counters. Its size is the same for every board (StateSize).
//
// Not in the state: the output rate and the coefficients that follow from it (the
// owner's choice, set before loading), the Hook and OnSound callbacks and the ROMs
// (the file carries their fingerprint instead).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "state/state.h"

namespace zandik::board {

inline constexpr uint32_t stateTag = state::Tag("BORD");
// Stereo values not yet drained that a state can hold: a little over two frames at
// 48,000 Hz. A host that drains after every frame, as all of ours do, has none.
inline constexpr uint32_t maxUndrained = 4096;

// Bounds of the sound path's state that loading checks (derived in state.cpp): the
// largest average of the six filtered channels (6 x 0.6 as doubles round it), the
// rounding the high-pass can gather on top of what exact arithmetic allows, and the
// step (ticks per output sample) at 8,000 samples a second, the lowest rate audio
// devices commonly run at: a sample position below it is one some host can have saved.
inline constexpr double maxAverage = 6 * averagingScale;
inline constexpr double highPassSlack = 1e-6;
inline constexpr double longestStep = tickRate / 8000;

// The size of every board section.
std::size_t StateSize();

// The size of a state file Snapshot writes with no extra sections: also the same for
// every board and every ROM set.
std::size_t FileSize();

// Appends the board section to out. Fails only with more than maxUndrained values
// waiting to be drained; out is then unchanged.
std::string SaveState(const Board& b, std::vector<uint8_t>& out);

// Reads a board section into a scratch board made from b's ROMs and checks it whole;
// only then is b's state replaced. On an error b is exactly as it was.
std::string LoadState(Board& b, std::span<const uint8_t> data);

// Replaces b's state with a section SaveState wrote for the same board in this
// process (rewind history), without the scratch board. Still refuses, untouched, what
// fails to read; the cross-checks of LoadState are skipped.
std::string LoadTrusted(Board& b, std::span<const uint8_t> data);

// The whole state file: the board section and any extra sections (the cabinet's).
std::string Snapshot(const Board& b, const state::Digest& roms, std::vector<uint8_t>& file,
                     std::span<const state::Section> extra = {});

// Checks a whole state file for this ROM set and loads its board section. Extra
// sections are ignored. On an error (its kind: the file check that failed, or
// Malformed for the board section) b is exactly as it was.
Result<void> Restore(Board& b, const state::Digest& roms, std::span<const uint8_t> file);

}  // namespace zandik::board
