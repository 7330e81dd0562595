// Idle laps of the sound program (board/idle.cpp).
//
// A sound program that waits spends most of its time in a short loop that reads a
// chip port over and over: the timer on chip 0's port B, the command on port A. While
// the answers stay the same, every lap of such a loop does exactly what the one before
// did, and when an answer changes, the laps that follow do what they did the last time
// it changed so. The board records such laps by running one with every access watched
// (a trial), and later replays them without running the processor: Cycles and R
// advance by what the lap takes, the registers, the chips' address latches and the RAM
// bytes it wrote take the values it left, and the sound path's catch-ups land where the
// instructions would have put them.
//
// A lap is recorded when, run from an instruction back to the same instruction,
// - the processor neither halts nor reads or writes R (LD A,R and LD R,A), and its
//   code lies in ROM or RAM;
// - it writes no chip register, and no filter word other than the one in place;
// - each chip read answers from what a lap cannot change: a register, the sound
//   command (set only between the runs of the sound processor), or the timer.
// A record holds for any later lap that starts at the same instruction with the same
// registers (R aside), the same address latches, the same values in the RAM bytes the
// lap read and the same chip answers at the same points of the lap: the processor
// then takes the same path through the same instructions and leaves the same results.
// A lap that leaves everything as it found it (a still lap) repeats for as long as its
// answers stay: until the timer's next step, or the end of the run.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace zandik::board {

// The sound processor's registers that a lap takes from where it starts and leaves
// behind: all but R and Cycles, which it advances.
// Laid out without padding, so that two compare as their bytes.
struct lapRegs {
  uint8_t A, F, B, C, D, E, H, L, A_, F_, B_, C_, D_, E_, H_, L_;
  uint16_t IX, IY, SP, PC;
  uint8_t I, IM, Q;
  bool IFF1, IFF2, Halted, eiPending;
  uint8_t unused;
  bool operator==(const lapRegs& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(sizeof(lapRegs) == 32);

template <class Core>
lapRegs lapRegsOf(const Core& c) {
  return {c.A,  c.F,  c.B,  c.C,  c.D,  c.E,  c.H,  c.L, c.A_, c.F_,   c.B_,   c.C_,   c.D_,        c.E_,
          c.H_, c.L_, c.IX, c.IY, c.SP, c.PC, c.I,  c.IM, c.Q, c.IFF1, c.IFF2, c.Halted, c.eiPending, 0};
}

template <class Core>
void setLapRegs(Core& c, const lapRegs& r) {
  c.A = r.A, c.F = r.F, c.B = r.B, c.C = r.C, c.D = r.D, c.E = r.E, c.H = r.H, c.L = r.L;
  c.A_ = r.A_, c.F_ = r.F_, c.B_ = r.B_, c.C_ = r.C_, c.D_ = r.D_, c.E_ = r.E_, c.H_ = r.H_, c.L_ = r.L_;
  c.IX = r.IX, c.IY = r.IY, c.SP = r.SP, c.PC = r.PC, c.I = r.I, c.IM = r.IM, c.Q = r.Q;
  c.IFF1 = r.IFF1, c.IFF2 = r.IFF2, c.Halted = r.Halted, c.eiPending = r.eiPending;
}

// The registers that tell two waiting states apart most often, as one word: records
// are looked up by it before the whole state is compared.
template <class Core>
uint64_t lapKey(const Core& c) {
  return uint64_t{c.A} | uint64_t{c.F} << 8 | uint64_t{c.B} << 16 | uint64_t{c.C} << 24 | uint64_t{c.D} << 32 |
         uint64_t{c.E} << 40 | uint64_t{c.H} << 48 | uint64_t{c.L} << 56;
}

// A chip read inside a lap: its time (cycles after the lap's start, as the chip saw
// them), the chip, the register it had addressed and the answer.
struct lapRead {
  uint32_t at;
  uint8_t chip;
  uint8_t reg;
  uint8_t value;
};

// A byte of sound RAM that a lap read, or wrote, and its value.
struct lapByte {
  uint16_t at;
  uint8_t value;
};

inline constexpr int maxLapSteps = 32;
inline constexpr uint32_t maxLapCycles = 2048;
inline constexpr int maxLapBytes = 16;
inline constexpr int maxLapReads = 8;
// Records kept: lapWays for each of lapSets groups of keys, the first stillWays of
// each group for still laps, the others for the rest (a waiting state has one still
// lap, but as many others as answers that can end the wait).
inline constexpr int lapSets = 16, lapWays = 12, stillWays = 4;
// Trials that find no lap wait this many stretches at most before the next one.
inline constexpr int maxTrialWait = 64;

// No record: the end of a chain of laps.
inline constexpr uint16_t noLap = 0xFFFF;

// One recorded lap.
struct lapRecord {
  uint64_t key = 0;                   // lapKey of start
  uint32_t length = 0;                // cycles; 0 for no record
  uint32_t lastStart = 0;             // cycles from its start to its last instruction's
  bool still = false;                 // it leaves everything as it found it
  uint8_t rSteps = 0;                 // what it adds to R's low seven bits
  uint8_t nEnds = 0, nBytes = 0, nWrites = 0, nReads = 0;
  lapRegs start{}, end{};
  std::array<uint8_t, 2> latch{}, endLatch{};  // the chips' address latches
  std::array<uint16_t, maxLapSteps> ends{};    // each instruction's end, cycles after the start
  std::array<lapByte, maxLapBytes> bytes{};    // RAM read, with the values read
  std::array<lapByte, maxLapBytes> writes{};   // RAM written, in order
  // What a replay checks RAM for: the bytes read, and for a still lap the bytes
  // written as well, each once.
  uint8_t nChecks = 0;
  std::array<lapByte, 2 * maxLapBytes> checks{};
  std::array<lapRead, maxLapReads> reads{};
  // The slot of the record replayed after this one the last time, while the slot
  // still holds the record it held then (its generation).
  uint16_t next = noLap;
  uint32_t nextGen = 0;
};

}  // namespace zandik::board
