// Rewind history: the board's state after every played update, kept as the XOR of each
// state with the one before it, with runs of unchanged bytes squeezed out.
//
// Walking back needs nothing else: the newest state is kept whole, and each step back
// XORs the newest difference into it. A frame changes a few hundred bytes of a board
// state of about 22 KB, so a difference costs little; the oldest differences are
// dropped when the history holds maxFrames updates or its bytes would pass the budget.
// The ring's storage is taken once and filled as play goes on; capture and back
// allocate nothing after the first capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/board.h"

namespace zandik::machine {

inline constexpr std::size_t rewindFrames = 36000;          // ten minutes of updates
inline constexpr std::size_t rewindBudget = 64u << 20;      // bytes of differences

class rewinder {
 public:
  explicit rewinder(std::size_t budget = rewindBudget, std::size_t maxFrames = rewindFrames);

  // Remembers the board as it is now, after a played update.
  void capture(const board::Board& b);
  // Puts the board back to the capture before the newest one, which is forgotten.
  // False, with the board untouched, when there is nothing to go back to.
  bool back(board::Board& b);
  // Forgets everything; the next capture starts afresh.
  void clear();

  std::size_t frames() const { return count; }
  // Bytes the differences take in the ring.
  std::size_t bytes() const { return used; }

 private:
  void push(const uint8_t* data, std::size_t n);
  void dropOldest();
  void copyOut(std::size_t at, uint8_t* dst, std::size_t n) const;
  void copyIn(std::size_t at, const uint8_t* src, std::size_t n);
  uint32_t lengthAt(std::size_t at) const;

  std::size_t cap, maxFrames;
  std::unique_ptr<uint8_t[]> ring;  // taken on the first capture
  std::size_t head = 0;             // first byte of the oldest entry
  std::size_t used = 0;
  std::size_t count = 0;
  std::vector<uint8_t> cur, next, enc;  // newest state, scratch state, one encoded entry
};

// The difference of two equal-sized states: pairs of (unchanged run, changed run) as
// LEB128 lengths, each changed run followed by its bytes XORed. Appends to out.
void encodeDelta(const uint8_t* a, const uint8_t* b, std::size_t n, std::vector<uint8_t>& out);
// XORs a difference into state; false if the difference does not fit n bytes.
bool applyDelta(const uint8_t* d, std::size_t dn, uint8_t* state, std::size_t n);

}  // namespace zandik::machine
