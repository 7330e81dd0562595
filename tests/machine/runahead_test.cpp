// Run-ahead in the machine: the frames it looks ahead leave no trace in the committed
// machine, the picture they leave is the one the machine shows that many frames
// later, and the inputs they run on are the ones play would give them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/delay_program.h"
#include "arrow_program.h"
#include "board/state.h"
#include "machine/machine.h"

namespace zandik::machine {
namespace {

using Bytes = std::vector<uint8_t>;

using fixture::arrowROMs;
using fixture::boardBytes;

// What the picture is drawn from.
struct picture {
  std::array<uint8_t, 1024> colour, video;
  std::array<std::array<uint8_t, 256>, 2> sprites;
  friend bool operator==(const picture&, const picture&) = default;
};
picture pictureOf(const board::Board& b) { return {b.ColorRAM, b.VideoRAM, b.SpriteRAM}; }

struct own {
  int64_t coin;
  padTracker pad;
  stats::Tracker tr;
  std::size_t history;
  bool recording;
};
void expectSame(const own& a, const own& b, const std::string& where) {
  EXPECT_EQ(a.coin, b.coin) << where;
  EXPECT_EQ(a.pad, b.pad) << where;
  EXPECT_EQ(a.tr.Active, b.tr.Active) << where;
  EXPECT_EQ(a.tr.Game, b.tr.Game) << where;
  EXPECT_EQ(a.tr.Life, b.tr.Life) << where;
  EXPECT_EQ(a.tr.Score, b.tr.Score) << where;
  EXPECT_EQ(a.tr.Dirty, b.tr.Dirty) << where;
  EXPECT_EQ(a.history, b.history) << where;
  EXPECT_EQ(a.recording, b.recording) << where;
}
own ownOf(const Machine& m) { return {m.CoinPulse(), m.PadLogic(), m.Tracker(), m.HistoryFrames(), m.Recording()}; }

// Two machines side by side, one looking ahead after every frame: the committed
// machines stay identical, board, coin pulse, pad logic, tracker (which counts arrows
// in every frame of a game), rewind history and movie alike, whatever the controls.
TEST(RunAhead, TheCommittedMachineIsTheMachineWithoutIt) {
  const assets::ROMs roms = arrowROMs();
  for (int n = 1; n <= maxRunAhead; n++) {
    SCOPED_TRACE("run-ahead " + std::to_string(n));
    Machine plain(roms, Options{}), ahead(roms, Options{});
    ahead.SetRunAhead(n);
    std::vector<float> s1, s2;
    for (Machine* m : {&plain, &ahead}) {
      m->Board().RAM[6] = 1;  // a game, for the tracker
      ASSERT_TRUE(m->StartRecording());
    }
    for (int u = 0; u < 24; u++) {
      const Controls c{.Up = u % 5 < 2, .Fire = u % 3 == 0, .Start1 = u == 7, .Coin = u == 3 || u == 15};
      const bool released = u >= 18 && u < 21;
      for (Machine* m : {&plain, &ahead}) {
        (void)m->Pads({.sel = u == 9, .connected = true});
        if (released) {
          m->Release();
        } else {
          m->Input(c);
        }
        if (u == 12) m->Reset();
        m->RunFrame(m == &plain ? s1 : s2);
        m->Remember();
      }
      ahead.LookAhead();
      const std::string at = "update " + std::to_string(u);
      ASSERT_EQ(ahead.ShownAhead(), n) << at;
      ASSERT_EQ(boardBytes(ahead), boardBytes(plain)) << at;
      EXPECT_EQ(s2, s1) << at;
      expectSame(ownOf(ahead), ownOf(plain), at);
    }
    EXPECT_GT(plain.Tracker().Life.Arrows, 0);
    EXPECT_EQ(ahead.StopRecording(), plain.StopRecording());
    ASSERT_TRUE(ahead.StepBack());
    ASSERT_TRUE(plain.StepBack());
    EXPECT_EQ(ahead.Hash(), plain.Hash());
  }
}

// The delay program shows the fire button two frames late. Whenever the controls stay
// as they are (a coin drop only starting its pulse), the picture shown after an
// update is the picture the machine without run-ahead has n updates later; the input
// bytes the looked-ahead frames read (kept in video RAM by the program) are those.
TEST(RunAhead, TheShownPictureIsTheOneNUpdatesLater) {
  const assets::ROMs roms = testing::DelayROMs(2);
  std::vector<Controls> script;
  for (int u = 0; u < 100; u++) {
    script.push_back({.Up = u >= 30 && u < 38,
                      .Fire = (u >= 5 && u < 12) || (u >= 20 && u < 21) || (u >= 44 && u < 70),
                      .Coin = u == 25 || u == 27 || u == 50});
  }
  std::vector<picture> later;
  {
    Machine plain(roms, Options{.RewindFrames = 0});
    std::vector<float> s;
    for (const Controls& c : script) {
      plain.Input(c);
      plain.RunFrame(s);
      later.push_back(pictureOf(plain.Board()));
    }
  }
  for (int n = 1; n <= maxRunAhead; n++) {
    SCOPED_TRACE("run-ahead " + std::to_string(n));
    Machine ahead(roms, Options{.RewindFrames = 0});
    ahead.SetRunAhead(n);
    std::vector<float> s;
    int compared = 0, changed = 0;
    for (size_t u = 0; u + static_cast<size_t>(n) < script.size(); u++) {
      ahead.Input(script[u]);
      ahead.RunFrame(s);
      ahead.LookAhead();
      Controls held = script[u];
      held.Coin = false;
      bool steady = true;
      for (size_t j = 1; j <= static_cast<size_t>(n); j++) steady = steady && script[u + j] == held;
      if (!steady) continue;
      compared++;
      const picture shown = pictureOf(ahead.Shown());
      EXPECT_EQ(shown, later[u + static_cast<size_t>(n)]) << "update " << u;
      if (shown != pictureOf(ahead.Board())) changed++;
    }
    EXPECT_GT(compared, 50);
    EXPECT_GT(changed, 4) << "the comparisons must include pictures the look ahead changed";
  }
}

// The looked-ahead frames read the bytes play would give them: a coin pulse runs on
// (and ends), released controls stay released, a movie's input stays the movie's.
TEST(RunAhead, TheLookedAheadFramesReadTheInputPlayWouldGive) {
  const assets::ROMs roms = testing::DelayROMs(0);
  std::vector<float> s;
  // The In0 bytes the looked-ahead frames read, oldest first.
  auto in0Ahead = [](const Machine& m, int n) {
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; i--) out.push_back(m.Shown().VideoRAM[testing::delayIn0 + static_cast<size_t>(i)]);
    return out;
  };
  auto in1Ahead = [](const Machine& m, int n) {
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; i--) out.push_back(m.Shown().VideoRAM[testing::delayIn1 + static_cast<size_t>(i)]);
    return out;
  };

  Machine m(roms, Options{.RewindFrames = 0});
  m.SetRunAhead(4);
  m.Input({.Fire = true, .Coin = true});  // the pulse's first update
  m.RunFrame(s);
  m.LookAhead();
  EXPECT_EQ(in0Ahead(m, 4), (std::vector<uint8_t>{0xFE, 0xFE, 0xFE, 0xFF}));
  EXPECT_EQ(in1Ahead(m, 4), (std::vector<uint8_t>{0xEF, 0xEF, 0xEF, 0xEF}));

  m.Release();
  m.RunFrame(s);
  m.LookAhead();
  EXPECT_EQ(in0Ahead(m, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(in1Ahead(m, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  // A movie of fire held, played while the live controls say up.
  Machine rec(roms, Options{.RewindFrames = 0});
  ASSERT_TRUE(rec.StartRecording());
  for (int i = 0; i < 8; i++) {
    rec.Input({.Fire = true});
    rec.RunFrame(s);
  }
  Machine player(roms, Options{.RewindFrames = 0});
  player.SetRunAhead(2);
  ASSERT_TRUE(player.PlayMovie(rec.StopRecording()).Ok());
  player.Input({.Up = true});
  player.RunFrame(s);
  player.LookAhead();
  EXPECT_EQ(in1Ahead(player, 2), (std::vector<uint8_t>{0xEF, 0xEF}));
  EXPECT_EQ(player.MovieFrame(), 1u) << "the looked-ahead frames are not the movie's";
}

// Whatever changes the machine outside a frame takes the looked-ahead picture away
// until the next look ahead; with run-ahead off there is none.
TEST(RunAhead, ThePictureFallsBackToTheBoardWhenTheMachineChanges) {
  const assets::ROMs roms = testing::DelayROMs(1);
  std::vector<float> s;
  Machine other(roms, Options{});
  Bytes state;
  ASSERT_EQ(other.SaveState(Kind::Player, state), "");
  ASSERT_TRUE(other.StartRecording());
  other.RunFrame(s);
  const Bytes movie = other.StopRecording();

  struct Case {
    std::string name;
    std::function<void(Machine&)> change;
  };
  const Case cases[] = {
      {"a frame", [&](Machine& m) { m.RunFrame(s); }},
      {"a machine reset", [](Machine& m) { m.Reset(); }},
      {"a loaded state", [&](Machine& m) { ASSERT_TRUE(m.LoadState(Kind::Player, state).Ok()); }},
      {"a step back", [](Machine& m) { ASSERT_TRUE(m.StepBack()); }},
      {"power-on", [](Machine& m) { m.PowerOn(); }},
      {"a movie", [&](Machine& m) { ASSERT_TRUE(m.PlayMovie(movie).Ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(roms, Options{});
    m.SetRunAhead(3);
    for (int i = 0; i < 3; i++) {
      m.Input({.Fire = i == 2});
      m.RunFrame(s);
      m.Remember();
    }
    m.LookAhead();
    ASSERT_EQ(m.ShownAhead(), 3);
    ASSERT_NE(&m.Shown(), &m.Board());
    ASSERT_NE(pictureOf(m.Shown()), pictureOf(m.Board())) << "fire shows one frame later";
    c.change(m);
    EXPECT_EQ(m.ShownAhead(), 0);
    EXPECT_EQ(&m.Shown(), &m.Board());
  }

  // Off, or set out of range.
  Machine m(roms, Options{});
  for (auto [set, want] : {std::pair{-1, 0}, {0, 0}, {4, 4}, {9, maxRunAhead}}) {
    m.SetRunAhead(set);
    EXPECT_EQ(m.RunAhead(), want) << set;
  }
  m.SetRunAhead(0);
  m.RunFrame(s);
  m.LookAhead();
  EXPECT_EQ(m.ShownAhead(), 0);
  EXPECT_EQ(&m.Shown(), &m.Board());
}

}  // namespace
}  // namespace zandik::machine
