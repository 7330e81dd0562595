#include "stats/stats.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/portable.h"
#include "assets/roms.h"
#include "board/board.h"
#include "persist/persist.h"

namespace zandik::stats {
namespace {

namespace fs = std::filesystem;

// A board whose main processor idles in a loop, so that frames leave the game bytes
// exactly as the test put them.
class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    roms.Main[0] = 0x18;  // JR -2: spin forever without touching RAM
    roms.Main[1] = 0xFE;
    roms.Sound[0] = 0x18;
    roms.Sound[1] = 0xFE;
    b = board::New(roms);
    t = Tracker{};
    t.Attach(*b);
  }
  void poke(uint16_t addr, uint8_t v) { b->RAM[addr - kRAMBase] = v; }
  void playing(bool on) { poke(kPlayingAddr, on ? 1 : 0); }
  void frame() {
    b->RunFrame();
    t.Frame();
  }
  void shoot(int n) {
    for (int i = 0; i < n; ++i) b->OnSound(1);
  }

  assets::ROMs roms;
  std::unique_ptr<board::Board> b;
  Tracker t;
};

TEST_F(TrackerTest, GameStartCountsOnceAndResetsTheGameCounts) {
  poke(kWolvesLeftAddr, 10);
  poke(kScoreAddr, 0x00);
  poke(kScoreAddr + 1, 0x12);
  poke(kScoreAddr + 2, 0x50);
  frame();
  EXPECT_FALSE(t.Active);
  EXPECT_EQ(t.Life.Games, 0);

  playing(true);
  frame();
  EXPECT_TRUE(t.Active);
  EXPECT_EQ(t.Life.Games, 1);
  EXPECT_EQ(t.Score, 1250);
  EXPECT_EQ(t.Game.BestScore, 1250);
  EXPECT_EQ(t.Life.BestScore, 1250);
  EXPECT_EQ(t.WolvesLeft, 10);
  EXPECT_TRUE(t.Dirty);
  frame();
  EXPECT_EQ(t.Life.Games, 1);

  poke(kPlayingAddr, 2);  // anything but 1 is not a game
  frame();
  EXPECT_FALSE(t.Active);
  playing(true);
  frame();
  EXPECT_EQ(t.Life.Games, 2);
  EXPECT_EQ(t.Game, (Counts{0, 0, 0, 1250, 0}));
}

TEST_F(TrackerTest, ArrowsAreCommandOneDuringAGame) {
  shoot(3);
  EXPECT_EQ(t.Life.Arrows, 0);
  playing(true);
  frame();
  shoot(2);
  b->OnSound(2);
  b->OnSound(0);
  EXPECT_EQ(t.Game.Arrows, 2);
  EXPECT_EQ(t.Life.Arrows, 2);
}

TEST_F(TrackerTest, WolvesCountOnlySmallFalls) {
  struct Case {
    std::vector<uint8_t> left;
    int64_t wolves;
  };
  const Case cases[] = {
      {{10, 9, 7}, 3},   // falls of 1 and 2
      {{10, 5}, 0},      // a fall of 5 is not a hit
      {{10, 6}, 4},      // 4 is the largest counted fall
      {{2, 16}, 0},      // refilled for the next round
      {{2, 0, 16, 15}, 3},
  };
  for (const auto& c : cases) {
    SetUp();
    playing(true);
    poke(kWolvesLeftAddr, c.left[0]);
    frame();
    for (size_t i = 1; i < c.left.size(); ++i) {
      poke(kWolvesLeftAddr, c.left[i]);
      frame();
    }
    EXPECT_EQ(t.Game.Wolves, c.wolves) << ::testing::PrintToString(c.left);
    EXPECT_EQ(t.Life.Wolves, c.wolves);
    EXPECT_EQ(t.WolvesLeft, c.left.back());
  }
}

TEST_F(TrackerTest, BestAccuracyNeedsTwentyArrows) {
  struct Case {
    int arrows, wolves;
    int64_t best;
  };
  const Case cases[] = {{19, 19, 0}, {20, 15, 750}, {40, 10, 250}};
  for (const auto& c : cases) {
    SetUp();
    playing(true);
    poke(kWolvesLeftAddr, 200);
    frame();
    shoot(c.arrows);
    for (int w = 0; w < c.wolves; ++w) {
      poke(kWolvesLeftAddr, uint8_t(199 - w));
      frame();
    }
    playing(false);
    frame();
    EXPECT_EQ(t.Life.BestAcc, c.best) << c.arrows << " arrows, " << c.wolves << " wolves";
  }
  // A worse game later keeps the best.
  t.Life.BestAcc = 900;
  playing(true);
  frame();
  shoot(20);
  playing(false);
  frame();
  EXPECT_EQ(t.Life.BestAcc, 900);
}

TEST_F(TrackerTest, ScoreFollowsTheGameAndKeepsTheBest) {
  playing(true);
  poke(kScoreAddr, 0x12);
  poke(kScoreAddr + 1, 0x34);
  poke(kScoreAddr + 2, 0x56);
  frame();
  EXPECT_EQ(t.Score, 123456);
  t.Dirty = false;
  poke(kScoreAddr, 0x00);
  poke(kScoreAddr + 1, 0x00);
  poke(kScoreAddr + 2, 0x00);
  frame();
  EXPECT_EQ(t.Score, 0);
  EXPECT_EQ(t.Life.BestScore, 123456);
  EXPECT_FALSE(t.Dirty);
}

// Frame by frame: what the game's bytes say, the arrows shot during the frame, and
// whether the frame marked the all-time counts changed. Dirty is cleared before each.
TEST_F(TrackerTest, DirtyOnlyWhenTheAllTimeCountsChange) {
  struct Frame {
    bool play;
    uint32_t score;  // six BCD digits
    uint8_t left;
    int shots;
    bool dirty;
    int64_t wolves;  // Life.Wolves after the frame
  };
  struct Case {
    std::string name;
    Counts life;
    std::vector<Frame> frames;
  };
  // 15 wolves for 20 arrows: an accuracy of 750 at the game's end.
  auto accuracyGame = [](bool better) {
    return std::vector<Frame>{{true, 0, 200, 0, true, 0},  {true, 0, 196, 20, true, 4},
                              {true, 0, 192, 0, true, 8},  {true, 0, 188, 0, true, 12},
                              {true, 0, 185, 0, true, 15}, {false, 0, 185, 0, better, 15}};
  };
  const Case cases[] = {
      {"an accuracy equal to the best", {0, 0, 0, 0, 750}, accuracyGame(false)},
      {"a better accuracy", {0, 0, 0, 0, 749}, accuracyGame(true)},
      {"the game's best rises below the all-time best",
       {0, 0, 0, 5000, 0},
       {{true, 0x1000, 9, 0, true, 0}, {true, 0x2000, 9, 0, false, 0}, {true, 0x1999, 9, 0, false, 0}}},
      {"the all-time best rises",
       {0, 0, 0, 5000, 0},
       {{true, 0x4999, 9, 0, true, 0}, {true, 0x5000, 9, 0, false, 0}, {true, 0x5001, 9, 0, true, 0}}},
      // The counter starts from where the new game starts, not where the last one ended.
      {"a new game starting with fewer wolves left",
       {},
       {{true, 0, 10, 0, true, 0},
        {true, 0, 7, 0, true, 3},
        {true, 0, 5, 0, true, 5},
        {false, 0, 5, 0, false, 5},
        {true, 0, 3, 0, true, 5},
        {true, 0, 3, 0, false, 5},
        {true, 0, 2, 0, true, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    t.Life = c.life;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      playing(f.play);
      poke(kScoreAddr, uint8_t(f.score >> 16));
      poke(kScoreAddr + 1, uint8_t(f.score >> 8));
      poke(kScoreAddr + 2, uint8_t(f.score));
      poke(kWolvesLeftAddr, f.left);
      t.Dirty = false;
      frame();
      shoot(f.shots);
      EXPECT_EQ(t.Dirty, f.dirty) << "frame " << i;
      EXPECT_EQ(t.Life.Wolves, f.wolves) << "frame " << i;
    }
  }
}

// A state loaded or play rewound: Resync after the board's state changed under the
// tracker.
TEST_F(TrackerTest, ResyncNeverCountsAGameAndAnAssistedGameSetsNoBests) {
  // Into a game from the attract mode: no new game, the wolves left taken as they are.
  poke(kWolvesLeftAddr, 200);
  poke(kScoreAddr + 1, 0x50);
  frame();
  playing(true);
  t.Resync();
  EXPECT_TRUE(t.Active);
  EXPECT_TRUE(t.Assisted);
  EXPECT_EQ(t.Life.Games, 0);
  EXPECT_EQ(t.WolvesLeft, 200);
  frame();
  EXPECT_EQ(t.Life.Games, 0) << "the next frame must not count the game either";
  EXPECT_EQ(t.Game.Wolves, 0);

  // Its arrows and wolves count; its score and accuracy set no bests.
  shoot(25);
  for (int w = 0; w < 20; ++w) {
    poke(kWolvesLeftAddr, uint8_t(199 - w));
    frame();
  }
  EXPECT_EQ(t.Life.Arrows, 25);
  EXPECT_EQ(t.Life.Wolves, 20);
  EXPECT_EQ(t.Game.BestScore, 5000);
  EXPECT_EQ(t.Life.BestScore, 0);
  playing(false);
  frame();
  EXPECT_EQ(t.Life.BestAcc, 0);

  // The next game, begun by the player, is a game like any other.
  poke(kWolvesLeftAddr, 200);
  playing(true);
  frame();
  EXPECT_FALSE(t.Assisted);
  EXPECT_EQ(t.Life.Games, 1);
  EXPECT_EQ(t.Life.BestScore, 5000);

  // A state loaded mid-game keeps the game's counts and makes it assisted; one loaded
  // out of a game ends the watching without accounting.
  shoot(3);
  t.Resync();
  EXPECT_EQ(t.Game.Arrows, 3);
  EXPECT_TRUE(t.Assisted);
  playing(false);
  t.Resync();
  EXPECT_FALSE(t.Active);
  EXPECT_EQ(t.Life.Games, 1);
}

TEST_F(TrackerTest, AttachReplacesOnSound) {
  int other = 0;
  b->OnSound = [&](uint8_t) { ++other; };
  t.Attach(*b);
  playing(true);
  frame();
  shoot(1);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(t.Life.Arrows, 1);
}

TEST(Tracker, NoBoardDoesNothing) {
  Tracker t;
  t.Frame();
  EXPECT_FALSE(t.Active);
  EXPECT_EQ(New()->Life, Counts{});
}

TEST(Accuracy, Limits) {
  EXPECT_EQ(Accuracy({0, 0, 5, 0, 0}), 0);
  EXPECT_EQ(Accuracy({0, 2, 3, 0, 0}), 1000);
  EXPECT_EQ(Accuracy({0, 3, 2, 0, 0}), 666);
  // Counts loaded from an edited file: the product wraps, and the one quotient that
  // overflows neither traps nor turns into anything but the wrapped value.
  volatile int64_t minusOne = -1;
  EXPECT_EQ(Accuracy({0, minusOne, int64_t{1} << 60, 0, 0}), INT64_MIN);
  EXPECT_EQ(Accuracy({0, 1, INT64_MAX, 0, 0}), -1000);
  EXPECT_EQ(bcd(0x99), 99);
  EXPECT_EQ(bcd(0x0A), 10);
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::MakeScratchDir("zandik_stats_");
    ASSERT_FALSE(dir.empty());
    path = (dir / "stats.json").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path dir;
  std::string path;
};

TEST_F(FileTest, SaveWritesTheExactTextWithMode0644) {
  Tracker t;
  t.Life = {3, 57, 20, 1250, 351};
  t.Dirty = true;
  ASSERT_EQ(t.Save(path), "");
  EXPECT_FALSE(t.Dirty);
  std::string got;
  ASSERT_TRUE(persist::ReadFile(path, got));
  EXPECT_EQ(got,
            "{\n \"Games\": 3,\n \"Arrows\": 57,\n \"Wolves\": 20,\n \"BestScore\": 1250,\n \"BestAcc\": 351\n}");
#ifndef _WIN32  // Windows files have no mode bits
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif

  Tracker back;
  back.Load(path);
  EXPECT_EQ(back.Life, t.Life);
  EXPECT_FALSE(back.Dirty);
}

TEST_F(FileTest, FailedSaveKeepsDirty) {
  Tracker t;
  t.Dirty = true;
  EXPECT_NE(t.Save((dir / "missing" / "stats.json").string()), "");
  EXPECT_TRUE(t.Dirty);
}

TEST_F(FileTest, LoadIsLenient) {
  const Counts start{1, 2, 3, 4, 5};
  struct Case {
    const char* text;
    Counts want;
  };
  const Case cases[] = {
      {R"({"Games": 9})", {9, 2, 3, 4, 5}},
      {R"({"games": 9, "BESTACC": 700, "Other": 1})", {9, 2, 3, 4, 700}},
      {R"({"Games": "9", "Arrows": 1.5, "Wolves": null, "BestScore": true, "BestAcc": 8})", {1, 2, 3, 4, 8}},
      {R"({"Games": 9)", start},
      {"not json", start},
      {"", start},
      {"[1, 2]", start},
      {"null", start},
      // A key met again in another spelling is the same field: the last one wins.
      {R"({"Games": 1, "games": 7, "Games": 9})", {9, 2, 3, 4, 5}},
      {"{\"GAME\\u0053\": 9, \"Game\xC5\xBF\": 8}", {8, 2, 3, 4, 5}},
      // Numbers are taken only as plain integers within range.
      {R"({"Games": 1e2, "Arrows": 5.0, "Wolves": -0, "BestScore": 99999999999999999999,
           "BestAcc": 9223372036854775807})",
       {1, 2, 0, 4, 9223372036854775807}},
      // One value the reader cannot hold does not spoil the others.
      {"{\"Games\": 9, \"Arrows\": 1e400, \"x\": \"\xFF\", \"y\": \"\\ud800\", \"BestAcc\": 8}", {9, 2, 3, 4, 8}},
      // A byte-order mark is not JSON.
      {"\xEF\xBB\xBF{\"Games\": 9}", start},
  };
  for (const auto& c : cases) {
    write(c.text);
    Tracker t;
    t.Life = start;
    t.Load(path);
    EXPECT_EQ(t.Life, c.want) << c.text;
    EXPECT_FALSE(t.Dirty);
  }
  Tracker t;
  t.Load((dir / "absent.json").string());
  EXPECT_EQ(t.Life, Counts{});
}

}  // namespace
}  // namespace zandik::stats
