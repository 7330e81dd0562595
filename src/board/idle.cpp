// Idle laps of the sound program: trials, records and replays (see board/idle.h).
#include <algorithm>

#include "board/board.h"

namespace zandik::board {

namespace {

// The sound RAM's pages in the sound processor's page table.
constexpr unsigned ramFirst = 0x30, ramLast = 0x3F;

// Whether two records start from the same state and read the same answers.
bool sameInputs(const lapRecord& a, const lapRecord& b) {
  if (!(a.start == b.start) || a.latch != b.latch || a.nBytes != b.nBytes || a.nReads != b.nReads) return false;
  for (int i = 0; i < a.nBytes; ++i) {
    if (a.bytes[i].at != b.bytes[i].at || a.bytes[i].value != b.bytes[i].value) return false;
  }
  for (int i = 0; i < a.nReads; ++i) {
    const lapRead &x = a.reads[i], &y = b.reads[i];
    if (x.at != y.at || x.chip != y.chip || x.reg != y.reg || x.value != y.value) return false;
  }
  return true;
}

// Waiting states differ in a few bits of a few registers: every bit of the key
// moves the set.
unsigned lapSet(uint64_t key) {
  key ^= key >> 30;
  key *= 0xBF58476D1CE4E5B9u;
  key ^= key >> 27;
  key *= 0x94D049BB133111EBu;
  key ^= key >> 31;
  return static_cast<unsigned>(key % lapSets);
}

}  // namespace

inline uint8_t Board::chipAnswer(int chip, uint8_t reg, uint64_t cycles, bool& timed, bool& pure) const {
  const ay8910::Chip& c = AY[chip];
  const uint8_t mixer = c.Reg[7];
  const bool inA = reg == 14 && !(mixer & 0x40), inB = reg == 15 && !(mixer & 0x80);
  timed = false;
  if (chip == 0) {
    // The board's wiring, as readChip answers it.
    if (inA) return soundCmd;
    if (inB) {
      timed = true;
      return timerTable[(cycles / 512) % timerTable.size()];
    }
  }
  if ((inA && c.PortARead) || (inB && c.PortBRead)) pure = false;
  return c.Reg[reg] & ay8910::readMask[reg];
}

uint8_t Board::watchRead(uint16_t a) {
  lapRecord& p = trial_;
  if ((a >> 12) == 3) {
    const uint16_t at = a & 0x3FF;
    const uint8_t v = SoundRAM[at];
    if (p.nBytes == maxLapBytes) {
      lapSpoiled_ = true;
    } else {
      p.bytes[p.nBytes++] = {at, v};
    }
    return v;
  }
  const int chip = (a >> 13) & 1;
  const uint8_t v = readChip(chip);
  const uint8_t reg = AY[chip].Addr();
  bool timed = false, pure = true;
  if (p.nReads == maxLapReads || chipAnswer(chip, reg, Sound.Cycles, timed, pure) != v || !pure) {
    lapSpoiled_ = true;
  } else {
    p.reads[p.nReads++] = {static_cast<uint32_t>(Sound.Cycles - trialStart_), static_cast<uint8_t>(chip), reg, v};
  }
  return v;
}

void Board::watchWrite(uint16_t a, uint8_t v) {
  lapRecord& p = trial_;
  const uint16_t at = a & 0x3FF;
  if (p.nWrites == maxLapBytes) {
    lapSpoiled_ = true;
  } else {
    p.writes[p.nWrites++] = {at, v};
  }
  if (SoundRAM[at] != v) lapChanged_ = true;
  SoundRAM[at] = v;
}

bool Board::idleLap(uint64_t target) {
  if (Sound.PC == lapPC_ && replayLaps(target)) {
    lapMisses_ = 0;
    trialBackoff_ = 1;
    trialWait_ = 0;
    return true;
  }
  // Where laps have not repeated lately, trials wait their turn.
  if (lapMisses_ >= 2 && --trialWait_ >= 0) return false;
  if (Sound.PC == lapPC_) ++lapMisses_;
  return lapTrial(target);
}

// How many laps of record p replay from here: none if it does not start from the
// state it recorded (not checked here: the registers and address latches), reads other
// RAM bytes or chip answers, or has an instruction that would start at the target or
// later; one for a lap that changes something; for a still lap, as many as keep their
// answers and start their last instruction before the target.
uint64_t Board::lapsThatFit(const lapRecord& p, uint64_t target) const {
  const uint64_t s = Sound.Cycles;
  const uint64_t lastStart = p.lastStart;
  if (s + lastStart >= target) return 0;
  for (int b = 0; b < p.nChecks; ++b) {
    if (SoundRAM[p.checks[b].at] != p.checks[b].value) return 0;
  }
  uint64_t n = p.still ? (target - 1 - s - lastStart) / p.length + 1 : 1;
  for (int r = 0; r < p.nReads; ++r) {
    const lapRead& rd = p.reads[r];
    bool timed = false, pure = true;
    if (chipWrites[rd.chip] != 0 || chipAnswer(rd.chip, rd.reg, s + rd.at, timed, pure) != rd.value || !pure) return 0;
    if (timed) {
      // Laps while this read comes before the timer's next step.
      const uint64_t step = ((s + rd.at) / 512 + 1) * 512;
      n = std::min(n, (step - 1 - s - rd.at) / p.length + 1);
    }
  }
  return n;
}

// The record that replays from here, looked up by the registers: its laps (0: none)
// and its slot.
uint64_t Board::findLap(uint64_t target, unsigned& slot) const {
  const lapRegs now = lapRegsOf(Sound);
  const uint64_t key = lapKey(Sound);
  const unsigned set = lapSet(key);
  for (int w = 0; w < lapWays; ++w) {
    const unsigned i = set * lapWays + w;
    if (recordKeys_[i] != key) continue;
    const lapRecord& p = records_[i];
    if (p.length == 0 || !(p.start == now) || p.latch[0] != AY[0].Addr() || p.latch[1] != AY[1].Addr()) continue;
    if (const uint64_t n = lapsThatFit(p, target)) {
      slot = i;
      return n;
    }
  }
  return 0;
}

// Replays recorded laps from here for as long as one fits. After a lap the one that
// followed it the last time is tried first: the registers and latches it starts from
// are those the lap before left, so only its RAM bytes and answers need checking.
bool Board::replayLaps(uint64_t target) {
  unsigned slot = 0;
  uint64_t laps = findLap(target, slot);
  if (laps == 0) return false;
  while (true) {
    lapRecord& p = records_[slot];
    replay(p, laps);
    if (Sound.Cycles >= target) return true;
    if (p.next != noLap && recordGen_[p.next] == p.nextGen) {
      laps = lapsThatFit(records_[p.next], target);
      if (laps != 0) {
        slot = p.next;
        continue;
      }
    }
    laps = findLap(target, slot);
    if (laps == 0) return true;
    // Found by the registers the lap left: it starts where the lap ends.
    p.next = static_cast<uint16_t>(slot);
    p.nextGen = recordGen_[slot];
  }
}

// Replays `laps` laps of record p, which fit from here.
void Board::replay(const lapRecord& p, uint64_t laps) {
  // The catch-ups fall where they would after each instruction: whole laps that
  // bring none pass in one step, the lap that brings one goes instruction by
  // instruction.
  const uint64_t s = Sound.Cycles;
  int64_t pending = snd.pending;
  for (uint64_t k = laps; k > 0;) {
    if (pending < syncThreshold) {
      const uint64_t quiet = std::min(k, static_cast<uint64_t>(syncThreshold - 1 - pending) / p.length);
      pending += static_cast<int64_t>(quiet * p.length);
      k -= quiet;
      if (k == 0) break;
    }
    --k;
    uint32_t last = 0;
    for (int e = 0; e < p.nEnds; ++e) {
      pending += p.ends[e] - last;
      last = p.ends[e];
      if (pending >= syncThreshold) {
        snd.pending = pending;
        noteSync(-1, 0, 0);
        pending = snd.pending;
        // The rest of the lap in one step, if it brings no other catch-up.
        if (pending + (p.length - last) < syncThreshold) {
          pending += p.length - last;
          break;
        }
      }
    }
  }
  snd.pending = pending;
  Sound.Cycles = s + laps * p.length;
  Sound.R = static_cast<uint8_t>((Sound.R & 0x80) | ((Sound.R + laps * p.rSteps) & 0x7F));
  if (!p.still) {
    setLapRegs(Sound, p.end);
    AY[0].Address(p.endLatch[0]);
    AY[1].Address(p.endLatch[1]);
    for (int b = 0; b < p.nWrites; ++b) SoundRAM[p.writes[b].at] = p.writes[b].value;
  }
  SkippedLaps += laps;
}

// Runs the processor instruction by instruction from here, with every access to sound
// RAM and the chips watched, until it comes back to this instruction (a lap, which is
// recorded), to the start of the last recorded lap, or to the target, or does
// something no replayed lap may do.
bool Board::lapTrial(uint64_t target) {
  lapRecord& p = trial_;
  const uint64_t s0 = Sound.Cycles;
  const uint8_t r0 = Sound.R;
  p.start = lapRegsOf(Sound);
  p.latch = {AY[0].Addr(), AY[1].Addr()};
  p.nEnds = p.nBytes = p.nWrites = p.nReads = 0;
  trialStart_ = s0;
  lapSpoiled_ = false;
  lapChanged_ = false;
  lapWatch = true;
  z80::Pages& map = soundBus_.map;
  for (unsigned pg = ramFirst; pg <= ramLast; ++pg) map.read[pg] = map.write[pg] = nullptr;

  // The byte at `a` if it is plain memory.
  auto peek = [this](unsigned a, uint8_t& v) {
    a &= 0xFFFF;
    switch (a >> 12) {
      case 0:
      case 1:
        v = ROM.Sound[a & 0x1FFF];
        return true;
      case 2:
        v = 0xFF;
        return true;
      case 3:
        v = SoundRAM[a & 0x3FF];
        return true;
      default:
        return false;
    }
  };
  // Whether the instruction at `pc` lies in memory and leaves R alone.
  auto plain = [&peek](unsigned pc) {
    uint8_t op = 0;
    if (!peek(pc, op)) return false;
    int n = 0;
    while (op == 0xDD || op == 0xFD) {
      if (++n > 4 || !peek(pc + n, op)) return false;
    }
    if (op != 0xED) return true;
    if (!peek(pc + n + 1, op)) return false;
    return op != 0x5F && op != 0x4F;  // LD A,R and LD R,A
  };

  std::array<uint16_t, maxLapSteps> pcs{};
  bool closed = false;
  while (Sound.Cycles < target) {
    if (!plain(Sound.PC)) break;
    soundCounted = Sound.Cycles;
    const int noted = nEvents;
    const uint16_t filter = Filter;
    Sound.Step();
    // Only a chip register write notes an event inside an instruction (even a full
    // list leaves a different count behind). A filter word written with the value it
    // had changes nothing.
    if (nEvents != noted || Filter != filter) lapSpoiled_ = true;
    snd.pending += static_cast<int64_t>(Sound.Cycles - soundCounted);
    if (snd.pending >= syncThreshold) noteSync(-1, 0, 0);
    const uint64_t took = Sound.Cycles - s0;
    if (lapSpoiled_ || Sound.Halted || took > maxLapCycles || p.nEnds == maxLapSteps) break;
    pcs[p.nEnds] = Sound.PC;
    p.ends[p.nEnds++] = static_cast<uint16_t>(took);
    if (Sound.PC == p.start.PC) {
      closed = true;
      break;
    }
    if (Sound.PC == lapPC_) break;
  }

  lapWatch = false;
  for (unsigned pg = ramFirst; pg <= ramLast; ++pg) {
    map.read[pg] = map.write[pg] = SoundRAM.data() + ((pg << 8) & 0x3FF);
  }
  trialWait_ = trialBackoff_;
  trialBackoff_ = std::min(trialBackoff_ * 2, maxTrialWait);
  if (!closed) return Sound.Cycles != s0;

  p.key = lapKey(Sound);
  p.length = static_cast<uint32_t>(Sound.Cycles - s0);
  p.rSteps = static_cast<uint8_t>((Sound.R - r0) & 0x7F);
  p.end = lapRegsOf(Sound);
  p.endLatch = {AY[0].Addr(), AY[1].Addr()};
  p.still = !lapChanged_ && p.end == p.start && p.endLatch == p.latch;
  p.key = lapKey(p.start);
  p.lastStart = p.nEnds >= 2 ? p.ends[p.nEnds - 2] : 0;
  p.nChecks = 0;
  auto check = [&p](const lapByte& b) {
    for (int i = 0; i < p.nChecks; ++i) {
      if (p.checks[i].at == b.at) return;
    }
    p.checks[p.nChecks++] = b;
  };
  for (int i = 0; i < p.nBytes; ++i) check(p.bytes[i]);
  for (int i = 0; i < p.nWrites && p.still; ++i) check(p.writes[i]);
  // A record for the same start and answers replaces the old one; otherwise the
  // oldest of its part of the set goes.
  const unsigned set = lapSet(p.key);
  const int first = p.still ? 0 : stillWays, ways = p.still ? stillWays : lapWays - stillWays;
  uint8_t& next = p.still ? nextStill_[set] : nextWay_[set];
  unsigned slot = set * lapWays + first + next;
  bool replaced = false;
  for (int w = first; w < first + ways; ++w) {
    const lapRecord& q = records_[set * lapWays + w];
    if (recordKeys_[set * lapWays + w] == p.key && q.length != 0 && sameInputs(q, p)) {
      slot = set * lapWays + w;
      replaced = true;
    }
  }
  if (!replaced) next = static_cast<uint8_t>((next + 1) % ways);
  records_[slot] = p;
  records_[slot].next = noLap;
  recordKeys_[slot] = p.key;
  ++recordGen_[slot];
  // A program waits in its still laps: replays are looked for where they start.
  if (p.still) {
    lapPC_ = p.start.PC;
    lapMisses_ = 0;
    for (int i = 0; i < p.nEnds; ++i) markLapPC(pcs[i]);
  }
  return true;
}

}  // namespace zandik::board
