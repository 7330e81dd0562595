// The tracker's state as a stream of fixed-width fields (see state/bytes.h for the
// stream types): whether a game is on, the counts of the game and of all time, the
// score and the wolves' counter as last seen, Dirty and Assisted. The board pointer is
// the owner's wiring and stays.
//
// Every value is checked against what play can produce: counts stay within 0 ...
// maxCount, a game's own Games and BestAcc stay 0, an accuracy is at most 1,000 tenths
// of a percent, a score is six BCD digits read at face value (at most 165 a digit
// pair) and the wolves' counter is one byte of game memory.
#pragma once

#include <cstdint>

#include "stats/stats.h"

namespace zandik::stats {

// The highest score the tracker can read: 0xFF in each of the three BCD bytes.
inline constexpr int64_t maxScore = 165 * 10000 + 165 * 100 + 165;
inline constexpr int64_t maxAccuracy = 1000;
// More of anything than play can count: at a few wolves and arrows a frame, sixty
// frames a second, 2^50 takes over a hundred thousand years. It keeps every sum and
// the accuracy's Wolves x 1,000 far from the 64-bit limit.
inline constexpr int64_t maxCount = int64_t{1} << 50;

template <class S>
void Serialize(S& s, Tracker& t) {
  s.flag(t.Active);
  for (Counts* c : {&t.Game, &t.Life}) {
    s.i64(c->Games);
    s.i64(c->Arrows);
    s.i64(c->Wolves);
    s.i64(c->BestScore);
    s.i64(c->BestAcc);
    s.check(c->Games >= 0 && c->Arrows >= 0 && c->Wolves >= 0, "statistics: a negative count");
    s.check(c->Games <= maxCount && c->Arrows <= maxCount && c->Wolves <= maxCount,
            "statistics: a count beyond what play can reach");
    s.check(c->BestScore >= 0 && c->BestScore <= maxScore, "statistics: best score out of range");
    s.check(c->BestAcc >= 0 && c->BestAcc <= maxAccuracy, "statistics: best accuracy out of range");
  }
  s.check(t.Game.Games == 0 && t.Game.BestAcc == 0, "statistics: a game with games or an accuracy of its own");
  s.i64(t.Score);
  s.check(t.Score >= 0 && t.Score <= maxScore, "statistics: score out of range");
  s.i64(t.WolvesLeft);
  s.check(t.WolvesLeft >= 0 && t.WolvesLeft <= 0xFF, "statistics: wolves left out of range");
  s.flag(t.Dirty);
  s.i64(t.prevLeft);
  s.check(t.prevLeft >= 0 && t.prevLeft <= 0xFF, "statistics: wolves left out of range");
  s.flag(t.Assisted);
}

}  // namespace zandik::stats
