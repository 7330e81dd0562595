// An hour of emulated time (216,000 updates) on the bundled cartridge, played through
// the real cabinet on the scripted platform by a random player: coins, starts, moves
// and shots, view and statistics-mode switches, the DIP editor opened and worked by
// keys and pointer, machine resets, window resizes, an audio device that reads in
// uneven bursts and sometimes stalls. Throughout, the settings and statistics files
// are always whole and say what the cabinet holds; at the end the statistics agree
// with what the game did, memory in use has not grown since the warm-up, and a new
// cabinet on the same folder starts where this one stopped.
//
// ZANDIK_SOAK_UPDATES shortens or lengthens the run; ZANDIK_SOAK_SEED picks another
// player.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "platform/fake.h"
#include "stats/stats.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;
using platform::Key;

constexpr int64_t oneHour = 216000;
// The cartridge's sound commands: a spark shot, a moth hit, a game started.
constexpr uint8_t cmdShot = 1, cmdHit = 2, cmdStart = 3;

int64_t envInt(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoll(v, nullptr, 10) : fallback;
}

std::string readText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Heap bytes in use, exact, unlike the resident size, which the allocator's caching and
// the kernel's page accounting blur. Large blocks live in their own mappings, and the
// allocator moves blocks of a size between the two as it tunes itself, so both count.
size_t heapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zandik-soak-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    auto r = assets::Load({fs::path(ZANDIK_BINARY_DIR) / "cartridge" / "zandik.zip"});
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    roms = r.Value();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path file(const char* name) const { return dir / "zandik" / name; }

  // The settings file holds exactly what the cabinet would write now.
  void expectSettingsCurrent(const Cabinet& c, int64_t update) {
    const std::string text = readText(file("settings.json"));
    settings want;
    want.View = c.view();
    want.Plus = c.plus();
    want.DSW0 = c.machine().Board().DSW0;
    want.DSW1 = c.machine().Board().DSW1;
    ASSERT_EQ(text, encodeSettings(want)) << "update " << update;
  }

  // The statistics file is one whole object of the five counts, and exactly the
  // tracker's all-time counts when nothing is waiting to be saved.
  void expectStatsWhole(const Cabinet& c, int64_t update) {
    const std::string text = readText(file("stats.json"));
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object() && doc.size() == 5) << "update " << update << ": " << text;
    if (!c.machine().Tracker().Dirty) {
      ASSERT_EQ(text, stats::Encode(c.machine().Tracker().Life)) << "update " << update;
    }
  }

  fs::path dir;
  assets::ROMs roms;
};

TEST_F(Soak, AnHourOfRandomPlayThroughTheCabinet) {
  const int64_t updates = envInt("ZANDIK_SOAK_UPDATES", oneHour);
  const int64_t warmUp = updates / 6;
  std::mt19937_64 rng(static_cast<uint64_t>(envInt("ZANDIK_SOAK_SEED", 20260101)));
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  platform::FakePlatform p;
  p.SetOutsideSize(398, 224);
  auto built = build(p, roms, Options{.Plus = true, .ConfigDir = dir});
  ASSERT_TRUE(built.Ok()) << built.Error().Text;
  std::unique_ptr<Cabinet> c = std::move(built.Value());
  ASSERT_EQ(p.Players().size(), 1u);
  platform::FakePlayerState& device = *p.Players()[0];

  // What the game did, as its sound commands tell it, beside what the tracker counts.
  int64_t starts = 0, shots = 0, hits = 0, resets = 0, bestScore = 0;
  auto toTracker = c->machine().Board().OnSound;
  c->machine().Board().OnSound = [&, toTracker](uint8_t cmd) {
    if (cmd == cmdStart) ++starts;
    if (c->machine().Tracker().Active && cmd == cmdShot) ++shots;
    if (c->machine().Tracker().Active && cmd == cmdHit) ++hits;
    toTracker(cmd);
  };

  std::vector<Key> held;
  auto release = [&] {
    for (Key k : held) p.KeyUp(k);
    held.clear();
  };
  auto hold = [&](Key k) {
    p.KeyDown(k);
    held.push_back(k);
  };
  int startLeft = 0, editorLeft = 0, stalled = 0;
  Key stick = Key::Count;
  size_t heapAtWarmUp = 0;
  // Buffers that follow the view and the window size come and go with them, so memory
  // is compared in one fixed state: landscape, editor closed, a window of the
  // canvas's size, just drawn.
  auto settle = [&] {
    release();
    p.MouseUp();
    if (c->editorOpen()) {
      hold(Key::Escape);
      ASSERT_TRUE(p.Step(*c).IsContinue());
      release();
    }
    if (c->view() != 0) {
      hold(Key::L);
      ASSERT_TRUE(p.Step(*c).IsContinue());
      release();
    }
    p.SetOutsideSize(398, 224);
    p.DrawFrame(*c);
  };
  stats::Counts lastSaved;
  int64_t draws = 0;

  for (int64_t u = 1; u <= updates; ++u) {
    release();
    bool settingsMayChange = false;
    if (c->editorOpen()) {
      // Working the editor: steps, activations, the pointer, and leaving it.
      if (--editorLeft <= 0) {
        hold(chance(0.5) ? Key::Escape : Key::Tab);
      } else if (chance(0.3)) {
        static constexpr Key nav[] = {Key::Left, Key::Right, Key::Up, Key::Down, Key::Enter, Key::Space};
        hold(nav[pick(0, 5)]);
      } else if (chance(0.05)) {
        p.MoveCursor(pick(0, 397), pick(0, 223));
        if (chance(0.5)) p.MouseDown();
      }
      settingsMayChange = true;
    } else {
      if (chance(1.0 / 1200)) hold(Key::Digit5);
      if (startLeft > 0 || (!c->machine().Tracker().Active && chance(1.0 / 240))) {
        startLeft = startLeft > 0 ? startLeft - 1 : 3;
        hold(Key::Digit1);
      }
      if (u % 15 == 0) {
        static constexpr Key sticks[] = {Key::Up, Key::Down, Key::Count};
        stick = sticks[pick(0, 2)];
      }
      if (stick != Key::Count) hold(stick);
      if (chance(1.0 / 6)) hold(Key::Z);
      if (chance(1.0 / 6000)) hold(Key::L), settingsMayChange = true;
      if (chance(1.0 / 6000)) hold(Key::P), settingsMayChange = true;
      if (chance(1.0 / 20000)) hold(Key::F3), ++resets;
      if (chance(1.0 / 10000)) hold(Key::F11);
      if (chance(1.0 / 8000)) {
        hold(Key::Tab);
        editorLeft = pick(10, 200);
        settingsMayChange = true;
      }
      if (chance(1.0 / 300)) p.MoveCursor(pick(0, 397), pick(0, 223));
      if (chance(1.0 / 3000)) p.MouseDown(), settingsMayChange = true;  // the DIP button, perhaps
    }

    ASSERT_TRUE(p.Step(*c).IsContinue()) << "the loop ended at update " << u;
    p.MouseUp();
    if (c->editorOpen() && editorLeft <= 0) editorLeft = pick(10, 200);  // opened by the pointer

    // The audio device: usually a little more or less than one update's bytes, now and
    // then nothing for a while, then a big gulp.
    size_t want = 0;
    if (stalled > 0) {
      --stalled;
    } else if (chance(1.0 / 5000)) {
      stalled = pick(5, 120);
    } else {
      want = static_cast<size_t>(pick(700, 900)) * 4 + (chance(0.01) ? 96000 : 0);
    }
    if (want > 0) {
      ASSERT_EQ(device.Pull(want).size(), want);
    }

    if (u % 30 == 0) {
      if (chance(0.02)) {
        static constexpr platform::Size sizes[] = {{398, 224}, {1194, 672}, {300, 200}, {224, 256}};
        const platform::Size s = sizes[pick(0, 3)];
        p.SetOutsideSize(s.W, s.H);
      }
      p.DrawFrame(*c);
      ++draws;
    }

    if (c->machine().Tracker().Active) bestScore = std::max(bestScore, c->machine().Tracker().Score);
    if (settingsMayChange || c->frames() % 600 == 0) {
      if (fs::exists(file("settings.json"))) {
        ASSERT_NO_FATAL_FAILURE(expectSettingsCurrent(*c, u));
      }
    }
    if (c->frames() % 600 == 0 && fs::exists(file("stats.json"))) {
      ASSERT_NO_FATAL_FAILURE(expectStatsWhole(*c, u));
      const stats::Counts now = c->machine().Tracker().Life;
      ASSERT_TRUE(now.Games >= lastSaved.Games && now.Arrows >= lastSaved.Arrows &&
                  now.Wolves >= lastSaved.Wolves && now.BestScore >= lastSaved.BestScore &&
                  now.BestAcc >= lastSaved.BestAcc)
          << "an all-time count went down by update " << u;
      lastSaved = now;
    }
    if (u == warmUp) {
      ASSERT_NO_FATAL_FAILURE(settle());
      heapAtWarmUp = heapInUse();
    }
  }
  ASSERT_NO_FATAL_FAILURE(settle());
  const size_t heapAtEnd = heapInUse();
  // A few kilobytes of slack for the allocator's own bookkeeping; a leak of even one
  // small block per update would be megabytes by now.
  EXPECT_LE(heapAtEnd, heapAtWarmUp + 64 * 1024)
      << "heap in use grew from " << heapAtWarmUp << " to " << heapAtEnd << " bytes after the warm-up";

  const stats::Counts life = c->machine().Tracker().Life;
  RecordProperty("games", std::to_string(life.Games));
  RecordProperty("arrows", std::to_string(life.Arrows));
  RecordProperty("wolves", std::to_string(life.Wolves));
  std::printf("soak: %lld updates, %lld draws, %lld games, %lld arrows, %lld wolves, best %lld, %lld resets, "
              "heap %zu -> %zu bytes\n",
              static_cast<long long>(updates), static_cast<long long>(draws), static_cast<long long>(life.Games),
              static_cast<long long>(life.Arrows), static_cast<long long>(life.Wolves),
              static_cast<long long>(life.BestScore), static_cast<long long>(resets), heapAtWarmUp, heapAtEnd);

  EXPECT_GT(life.Games, 0) << "the random player never got a game going";
  EXPECT_EQ(life.Arrows, shots);
  EXPECT_EQ(life.Wolves, hits);
  EXPECT_EQ(life.BestScore, bestScore);
  // A machine reset can swallow the start tune of a game already counted.
  EXPECT_GE(life.Games, starts);
  EXPECT_LE(life.Games, starts + resets);

  const int64_t view = c->view();
  const bool plus = c->plus();
  const uint8_t dsw0 = c->machine().Board().DSW0, dsw1 = c->machine().Board().DSW1;
  c->Close();
  EXPECT_EQ(readText(file("stats.json")), stats::Encode(life));
  EXPECT_EQ(decodeSettings(readText(file("settings.json"))), (settings{view, plus, dsw0, dsw1}));

  // The next start picks up where this one stopped.
  platform::FakePlatform p2;
  auto again = build(p2, roms, Options{.ConfigDir = dir});
  ASSERT_TRUE(again.Ok()) << again.Error().Text;
  const Cabinet& c2 = *again.Value();
  EXPECT_EQ(c2.machine().Tracker().Life, life);
  EXPECT_EQ(c2.view(), view);
  EXPECT_EQ(c2.plus(), plus);
  EXPECT_EQ(c2.machine().Board().DSW0, dsw0);
  EXPECT_EQ(c2.machine().Board().DSW1, dsw1);
}

}  // namespace
}  // namespace zandik::cabinet
