// The machine: frames with and without the statistics, the two kinds of state (and the
// files earlier versions wrote), refused states, movies, rewind and power-on.
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrow_program.h"
#include "board/state.h"
#include "state/bytes.h"
#include "stats/state.h"

namespace zandik::machine {
namespace {

using Bytes = std::vector<uint8_t>;

using fixture::arrowROMs;

// Fixture giving each test a fresh machine built from the arrow program's ROMs with default
// options. The helpers run frames, flip the game's playing byte and take states, and the ROMs are
// kept so that tests can build second machines from the same images.
class MachineTest : public ::testing::Test {
 protected:
  // The initializers run in declaration order, roms before m, so the ROMs are filled in before the
  // machine is constructed from them; moving the roms member below m would hand the machine an
  // unbuilt object.
  MachineTest() : roms(arrowROMs()), m(std::make_unique<Machine>(roms, Options{})) {}

  // Every frame writes into the one shared samples buffer. Stats::Ignored runs frames whose events
  // the tracker must not count.
  void frames(int n, Stats s = Stats::Counted) {
    for (int i = 0; i < n; i++) m->RunFrame(samples, s);
  }
  // The game code's "playing" byte; the tracker sees it at the end of the next frame.
  void playing(bool on) { m->Board().RAM[6] = on ? 1 : 0; }
  // SaveState reports failure as a non-empty message, so comparing it with "" both checks success
  // and prints the message; the bytes are returned either way.
  Bytes save(Kind k) {
    Bytes f;
    EXPECT_EQ(m->SaveState(k, f), "");
    return f;
  }
  // Only the board's section, so these comparisons leave out the coin pulse, pad logic and
  // tracker.
  Bytes boardBytes() const { return fixture::boardBytes(*m); }

  assets::ROMs roms;
  std::unique_ptr<Machine> m;
  std::vector<float> samples;
};

// Every value the machine owns beside the board, as one comparable record.
struct Own {
  int64_t coin;
  padTracker pad;
  bool active, assisted, dirty;
  stats::Counts game, life;
  int64_t score, wolvesLeft;
  // The defaulted equality compares every field in declaration order, so one EXPECT_EQ covers all
  // of them; it needs padTracker and stats::Counts to be equality-comparable too.
  friend bool operator==(const Own&, const Own&) = default;
};
// A copy taken at call time; the tracker's prevLeft is not part of it and is checked on its own
// where it matters.
Own own(const Machine& m) {
  const stats::Tracker& t = m.Tracker();
  return {m.CoinPulse(), m.PadLogic(), t.Active, t.Assisted, t.Dirty, t.Game, t.Life, t.Score, t.WolvesLeft};
}

TEST_F(MachineTest, AFrameThatDoesNotCountLeavesTheStatisticsAlone) {
  playing(true);
  frames(2);  // the game starts at the end of the first
  ASSERT_TRUE(m->Tracker().Active);
  EXPECT_GT(m->Tracker().Life.Arrows, 0) << "the program sends arrows in every frame";
  const stats::Tracker before = m->Tracker();
  playing(false);
  // With statistics ignored, the tracker never sees the playing byte drop to 0, so the game stays
  // active and its counts stay frozen; the first counted frame at 348 sees it and ends the game.
  frames(3, Stats::Ignored);
  EXPECT_TRUE(m->Tracker().Active) << "the end of the game was not looked at";
  EXPECT_EQ(m->Tracker().Life, before.Life);
  EXPECT_EQ(m->Tracker().Game, before.Game);
  frames(1);
  EXPECT_FALSE(m->Tracker().Active);
}

TEST_F(MachineTest, InputComposesTheBytesAndReleaseLetsGoWithoutSpendingTheCoin) {
  // Coin clears In0 bit 0 (0xFE) and Up clears bit 2 of In1 and In2 (0xFB). The composing update
  // uses one step of the pulse, leaving coinPulse - 1.
  m->Input({.Up = true, .Coin = true});
  EXPECT_EQ(m->Board().In0, 0xFE);
  EXPECT_EQ(m->Board().In1, 0xFB);
  EXPECT_EQ(m->Board().In2, 0xFB);
  EXPECT_EQ(m->CoinPulse(), coinPulse - 1);
  // Release returns all three bytes to 0xFF but keeps the remaining pulse count, so the coin is
  // not lost.
  m->Release();
  EXPECT_EQ(m->Board().In0, 0xFF);
  EXPECT_EQ(m->Board().In1, 0xFF);
  EXPECT_EQ(m->Board().In2, 0xFF);
  EXPECT_EQ(m->CoinPulse(), coinPulse - 1);
}

// The whole machine comes back exactly: board, coin pulse, pad logic and tracker, and
// the frames after it are the frames after the save.
TEST_F(MachineTest, AWholeStateBringsBackEverythingExactly) {
  playing(true);
  frames(5);
  // Pad logic and coin pulse are set away from their defaults just before the save, so the state
  // has non-trivial values of its own to restore.
  m->Pads({.sel = true, .connected = true});
  m->Input({.Coin = true});
  const Bytes file = save(Kind::Whole);
  const Own was = own(*m);
  frames(3);
  const std::string later = m->Hash();
  const Own laterOwn = own(*m);

  // Everything is changed after the save; the ASSERT_NE below makes sure the load really has
  // something to undo.
  playing(false);
  m->Pads({.connected = true});
  m->Input({.Coin = true});
  frames(7);
  ASSERT_NE(own(*m), was);
  ASSERT_TRUE(m->LoadState(Kind::Whole, file).Ok());
  EXPECT_EQ(own(*m), was);
  frames(3);
  EXPECT_EQ(m->Hash(), later);
  EXPECT_EQ(own(*m), laterOwn);

  // In another machine as well, and it saves the same bytes again.
  Machine other(roms, Options{});
  ASSERT_TRUE(other.LoadState(Kind::Whole, file).Ok());
  Bytes again;
  ASSERT_EQ(other.SaveState(Kind::Whole, again), "");
  EXPECT_EQ(again, file);
}

// A player's state: board and coin pulse; the pad logic stays, and the tracker counts
// no game for the load and marks the one it finds assisted.
TEST_F(MachineTest, APlayerStateResyncsTheTrackerAndKeepsThePadLogic) {
  playing(true);
  frames(2);
  m->Input({.Coin = true});
  const Bytes file = save(Kind::Player);
  const Bytes board = boardBytes();
  const int64_t coin = m->CoinPulse();
  playing(false);
  frames(2);
  ASSERT_FALSE(m->Tracker().Active);
  const int64_t games = m->Tracker().Life.Games;
  // The pad logic is changed after the save; the player load must keep this newer value, not the
  // saved one.
  m->Pads({.sel = true, .connected = true});
  const padTracker pad = m->PadLogic();

  ASSERT_TRUE(m->LoadState(Kind::Player, file).Ok());
  EXPECT_EQ(boardBytes(), board);
  EXPECT_EQ(m->CoinPulse(), coin);
  EXPECT_EQ(m->PadLogic(), pad);
  // The tracker is resynced from the loaded board, whose playing byte is 1, so it becomes active
  // and is marked assisted.
  EXPECT_TRUE(m->Tracker().Active);
  EXPECT_TRUE(m->Tracker().Assisted);
  frames(3);
  // The three frames after the load keep the game going on the board, and Games does not grow: the
  // loaded game is not counted as a new one.
  EXPECT_EQ(m->Tracker().Life.Games, games);
}

// The machine's section as the previous versions wrote it, field by field: the
// libretro core's ("RETR": coin pulse, pad logic, tracker) and the program's ("CABN":
// the coin pulse), next to the board's.
struct Legacy {
  // Every default lies within the bounds the loader checks. game and life are ordered games,
  // arrows, wolves, best score, accuracy; game[0] and game[4] stay 0 because a game with games or
  // an accuracy is refused.
  int64_t coin = 2;
  int64_t selHeld = 7, bothHeld = 3;
  bool flags[7] = {true, true, false, true, false, false, true};  // selUsed, then prevSel ... connected
  bool active = true;
  int64_t game[5] = {0, 31, 12, 4500, 0};
  int64_t life[5] = {9, 300, 111, 98760, 415};
  int64_t score = 4500, wolvesLeft = 17, prevLeft = 17;
  bool dirty = true, assisted = false;
};

// The byte order differs from the struct's: selUsed (flags[0]) sits between the two holds, and
// prevLeft comes after dirty. Any field added, dropped or moved misaligns every field after it.
Bytes retr(const Legacy& l) {
  Bytes out;
  state::Writer w(out);
  w.i64(l.coin);
  w.i64(l.selHeld);
  w.flag(l.flags[0]);
  w.i64(l.bothHeld);
  for (int i = 1; i < 7; i++) w.flag(l.flags[i]);
  w.flag(l.active);
  for (int64_t v : l.game) w.i64(v);
  for (int64_t v : l.life) w.i64(v);
  w.i64(l.score);
  w.i64(l.wolvesLeft);
  w.flag(l.dirty);
  w.i64(l.prevLeft);
  w.flag(l.assisted);
  return out;
}

// The program's section is just the coin pulse as one 64-bit value.
Bytes cabn(int64_t coin) {
  Bytes out;
  state::Writer w(out);
  w.i64(coin);
  return out;
}

// Board section first, then the extra sections moved in, encoded under this machine's fingerprint
// so only the sections under test can make a load fail.
Bytes file(const Machine& m, std::vector<state::Section> extra) {
  std::vector<state::Section> sections{{board::stateTag, {}}};
  board::SaveState(m.Board(), sections[0].Data);
  for (state::Section& s : extra) sections.push_back(std::move(s));
  return state::Encode(m.Fingerprint(), sections);
}

TEST_F(MachineTest, FilesOfEarlierVersionsLoad) {
  frames(4);
  const Bytes board = boardBytes();
  const Legacy l;

  // A libretro state: everything, field by field.
  const Bytes core = file(*m, {{wholeTag, retr(l)}});
  // Two frames move the board on, so the comparison at 479 proves that the load restored it.
  frames(2);
  ASSERT_TRUE(m->LoadState(Kind::Whole, core).Ok());
  EXPECT_EQ(boardBytes(), board);
  // padTracker's fields in order: selHeld, selUsed, bothHeld, then flags 1 to 6.
  const padTracker pad{l.selHeld, l.flags[0], l.bothHeld, l.flags[1], l.flags[2], l.flags[3], l.flags[4],
                       l.flags[5], l.flags[6]};
  EXPECT_EQ(m->PadLogic(), pad);
  const stats::Tracker& t = m->Tracker();
  EXPECT_EQ(m->CoinPulse(), l.coin);
  EXPECT_EQ(t.Game, (stats::Counts{0, 31, 12, 4500, 0}));
  EXPECT_EQ(t.Life, (stats::Counts{9, 300, 111, 98760, 415}));
  EXPECT_EQ(t.Score, l.score);
  EXPECT_EQ(t.WolvesLeft, l.wolvesLeft);
  EXPECT_EQ(t.prevLeft, l.prevLeft);
  EXPECT_TRUE(t.Active && t.Dirty && !t.Assisted);
  // Saved again, the same bytes.
  EXPECT_EQ(save(Kind::Whole), core);

  // A program state: the board and the coin pulse; without the section, no pulse.
  struct Case {
    std::string name;
    Bytes bytes;
    int64_t coin;
  };
  const Case cases[] = {
      {"coin pulse", file(*m, {{playerTag, cabn(3)}}), 3},
      {"no cabinet section", file(*m, {}), 0},
  };
  for (const Case& c : cases) {
    // The board moves on before each load, so each case must bring it back; with no cabinet
    // section the pulse is reset to 0, not left as it was.
    frames(2);
    ASSERT_TRUE(m->LoadState(Kind::Player, c.bytes).Ok()) << c.name;
    EXPECT_EQ(boardBytes(), board) << c.name;
    EXPECT_EQ(m->CoinPulse(), c.coin) << c.name;
  }
}

// Values no play can produce, each in an otherwise good state: refused, and the
// machine as it was.
TEST_F(MachineTest, ImpossibleValuesAreRefusedAndChangeNothing) {
  playing(true);
  frames(3);
  struct Case {
    std::string name;
    std::function<void(Legacy&)> edit;
  };
  const Case cases[] = {
      {"coin pulse above four", [](Legacy& l) { l.coin = coinPulse + 1; }},
      {"negative coin pulse", [](Legacy& l) { l.coin = -1; }},
      {"negative Select hold", [](Legacy& l) { l.selHeld = -1; }},
      {"negative combination hold", [](Legacy& l) { l.bothHeld = -1; }},
      {"combination longer than the Select hold", [](Legacy& l) { l.bothHeld = l.selHeld + 1; }},
      {"Select hold beyond what play reaches", [](Legacy& l) { l.selHeld = maxHold + 1; }},
      {"Select hold at the 64-bit extreme", [](Legacy& l) { l.selHeld = INT64_MAX; }},
      {"Select hold with Select up",
       [](Legacy& l) {
         // Both Select flags are cleared while selHeld stays 7: a hold with Select up. bothHeld is
         // zeroed so that no other rule is broken.
         l.flags[0] = l.flags[1] = false;
         l.bothHeld = 0;
       }},
      {"Select down without a hold",
       [](Legacy& l) {
         l.flags[0] = false;
         l.selHeld = l.bothHeld = 0;
       }},
      {"Select marked as used while up",
       [](Legacy& l) {
         l.flags[1] = false;
         l.selHeld = l.bothHeld = 0;
       }},
      {"combination held without Select marked as used", [](Legacy& l) { l.flags[0] = false; }},
      {"negative games", [](Legacy& l) { l.life[0] = -1; }},
      {"negative arrows", [](Legacy& l) { l.game[1] = -5; }},
      {"arrows at the 64-bit extreme", [](Legacy& l) { l.life[1] = INT64_MIN; }},
      {"arrows at the other 64-bit extreme", [](Legacy& l) { l.life[1] = INT64_MAX; }},
      {"games beyond what play can count", [](Legacy& l) { l.life[0] = stats::maxCount + 1; }},
      {"a game's wolves beyond what play can count", [](Legacy& l) { l.game[2] = stats::maxCount + 1; }},
      {"negative wolves", [](Legacy& l) { l.life[2] = -1; }},
      {"best score beyond six digits", [](Legacy& l) { l.life[3] = 1'666'666; }},
      {"accuracy above 100%", [](Legacy& l) { l.life[4] = 1001; }},
      {"a game counting games", [](Legacy& l) { l.game[0] = 1; }},
      {"a game with an accuracy", [](Legacy& l) { l.game[4] = 500; }},
      {"negative score", [](Legacy& l) { l.score = -1; }},
      {"wolves left beyond a byte", [](Legacy& l) { l.wolvesLeft = 256; }},
      {"previous wolves left negative", [](Legacy& l) { l.prevLeft = -1; }},
  };
  // Each case starts from a default Legacy, so exactly one value is out of bounds, and the board
  // section comes from this machine, so only the machine section can be faulted.
  const std::string hash = m->Hash();
  const Own was = own(*m);
  for (const Case& c : cases) {
    Legacy l;
    c.edit(l);
    EXPECT_FALSE(m->LoadState(Kind::Whole, file(*m, {{wholeTag, retr(l)}})).Ok()) << c.name;
    EXPECT_EQ(m->Hash(), hash) << c.name;
    EXPECT_EQ(own(*m), was) << c.name;
  }
  // Just inside the bounds: accepted.
  Legacy edge;
  // Each bound at its limit: coin pulse coinPulse, holds maxHold, scores 1'666'665, accuracy 1000,
  // wolves left 255, counts maxCount. The load succeeds, which is why edgeOwn is taken after it.
  edge.coin = coinPulse;
  edge.selHeld = edge.bothHeld = maxHold;
  edge.life[3] = edge.game[3] = edge.score = 1'666'665;
  edge.life[4] = 1000;
  edge.wolvesLeft = edge.prevLeft = 255;
  edge.life[0] = edge.life[1] = edge.life[2] = edge.game[1] = edge.game[2] = stats::maxCount;
  EXPECT_TRUE(m->LoadState(Kind::Whole, file(*m, {{wholeTag, retr(edge)}})).Ok());

  // The sections themselves: the wrong size, or missing where they are needed.
  const Own edgeOwn = own(*m);
  // One byte more or less than the section's fixed layout; the section size must match exactly.
  Bytes longer = retr(Legacy{});
  longer.push_back(0);
  Bytes shorter = retr(Legacy{});
  shorter.pop_back();
  Bytes longCab = cabn(1);
  longCab.push_back(0);
  struct Whole {
    std::string name;
    Kind kind;
    Bytes bytes;
  };
  const Whole bad[] = {
      {"machine section too long", Kind::Whole, file(*m, {{wholeTag, longer}})},
      {"machine section cut short", Kind::Whole, file(*m, {{wholeTag, shorter}})},
      {"no machine section", Kind::Whole, file(*m, {{playerTag, cabn(1)}})},
      {"cabinet section too long", Kind::Player, file(*m, {{playerTag, longCab}})},
      {"coin pulse above four", Kind::Player, file(*m, {{playerTag, cabn(5)}})},
      {"no board", Kind::Player, state::Encode(m->Fingerprint(), std::vector<state::Section>{{playerTag, cabn(1)}})},
  };
  for (const Whole& c : bad) {
    const Result<void> r = m->LoadState(c.kind, c.bytes);
    ASSERT_FALSE(r.Ok()) << c.name;
    // Every section fault is reported as Malformed, and the machine keeps the edge values it
    // loaded before.
    EXPECT_EQ(r.Error().Kind, Fault::Malformed) << c.name;
    EXPECT_EQ(own(*m), edgeOwn) << c.name;
  }
}

TEST_F(MachineTest, AMovieReplaysItsFramesResetsAndSwitches) {
  frames(3);
  ASSERT_TRUE(m->StartRecording());
  EXPECT_TRUE(m->Recording());
  for (int i = 0; i < 40; i++) {
    m->Input({.Up = i % 3 == 0, .Fire = i % 2 == 0, .Coin = i == 5});
    // The DIP switches change and the machine resets twice mid-recording; the replay still has to
    // reach the same hash.
    if (i == 10) m->Board().DSW0 = 0x12;
    if (i == 20 || i == 21) m->Reset();
    m->RunFrame(samples);
  }
  const std::string end = m->Hash();
  const Bytes movie = m->StopRecording();
  EXPECT_FALSE(m->Recording());

  // This machine has run one frame, not three, and still ends at the recording's hash, so the
  // movie brings the machine to its starting point.
  Machine other(roms, Options{});
  other.RunFrame(samples);
  ASSERT_TRUE(other.PlayMovie(movie).Ok());
  for (int i = 0; i < 40; i++) {
    EXPECT_TRUE(other.Playing());
    other.Input({.Down = true});  // the movie's inputs win
    other.RunFrame(samples);
  }
  EXPECT_FALSE(other.Playing());
  EXPECT_EQ(other.MovieFrame(), 40u);
  EXPECT_EQ(other.Hash(), end);

  // A damaged movie is refused and the machine stays.
  Bytes cut = movie;
  // Three bytes off the end; the refused movie must neither change the hash nor start playback.
  cut.resize(cut.size() - 3);
  const std::string before = other.Hash();
  EXPECT_FALSE(other.PlayMovie(cut).Ok());
  EXPECT_EQ(other.Hash(), before);
  EXPECT_FALSE(other.Playing());
}

TEST_F(MachineTest, StepBackResyncsTheTracker) {
  Machine h(roms, Options{});
  std::vector<std::string> seen;
  for (int i = 0; i < 5; i++) {
    h.RunFrame(samples);
    // seen[i] is the hash after frame i + 1, each one remembered.
    h.Remember();
    seen.push_back(h.Hash());
  }
  // The sixth frame starts a game and is not remembered. StepBack lands on seen[3], not seen[4],
  // leaving three frames of history.
  h.Board().RAM[6] = 1;
  h.RunFrame(samples);
  ASSERT_TRUE(h.Tracker().Active);
  const int64_t games = h.Tracker().Life.Games;
  ASSERT_TRUE(h.StepBack());
  EXPECT_EQ(h.Hash(), seen[3]);
  EXPECT_FALSE(h.Tracker().Active) << "the board before the game";
  EXPECT_EQ(h.HistoryFrames(), 3u);
  // The game counted when it started stays counted after stepping back to before it.
  EXPECT_EQ(h.Tracker().Life.Games, games);

  // With RewindFrames 0 nothing is kept, so StepBack refuses even after two Remember calls.
  Machine none(roms, Options{.RewindFrames = 0});
  none.RunFrame(samples);
  none.Remember();
  none.RunFrame(samples);
  none.Remember();
  EXPECT_FALSE(none.StepBack());
}

TEST_F(MachineTest, PowerOnIsTheMachineAsMadeWithItsSwitchesKept) {
  playing(true);
  frames(20);
  // Switches, video RAM and a coin are changed; after PowerOn only the switches survive, matching
  // a fresh machine given the same DSW0.
  m->Board().DSW0 = 0x3C;
  m->Board().VideoRAM[5] = 9;
  m->Input({.Coin = true});
  m->PowerOn();
  EXPECT_EQ(m->CoinPulse(), 0);
  EXPECT_FALSE(m->Tracker().Active);
  Machine fresh(roms, Options{});
  fresh.Board().DSW0 = 0x3C;
  EXPECT_EQ(m->Hash(), fresh.Hash());
}

TEST_F(MachineTest, AbandoningAGameGivesItNoAccounting) {
  playing(true);
  frames(2);
  // The tracker stops without accounting while the board's playing byte is still 1, so the next
  // counted frame sees a game in progress and counts it as a new one.
  m->AbandonGame();
  EXPECT_FALSE(m->Tracker().Active);
  const int64_t games = m->Tracker().Life.Games;
  frames(1);
  EXPECT_EQ(m->Tracker().Life.Games, games + 1) << "the game on the board counts as a new one";
}

}  // namespace
}  // namespace zandik::machine
