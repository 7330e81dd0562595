// The core's save states, as RetroArch's save slots, rewind, run-ahead and netplay use
// them: a size fixed for the content, round trips that replay the same game, and
// damaged states refused without touching the running game.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

namespace zandik::testing {
namespace {

const std::string corePath = ZANDIK_CORE;
const std::string cartridge = ZANDIK_CARTRIDGE;

// A coin, a start, then the keeper walking and firing, so that a game (and its
// statistics) is in progress while states are taken.
PadFrame play(int f) {
  PadFrame p;
  if (f == 20) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_SELECT;
  if (f >= 50 && f < 53) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_START;
  if (f >= 90 && f % 8 < 4) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_B;
  if (f >= 120 && f % 60 < 20) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_UP;
  if (f >= 120 && f % 60 >= 40) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_DOWN;
  return p;
}

std::vector<uint8_t> save(Host& h) {
  std::vector<uint8_t> s(h.serialize_size());
  EXPECT_TRUE(h.serialize(s.data(), s.size()));
  return s;
}

// What the front end received since the last clear.
struct Output {
  std::vector<Picture> pictures;
  std::vector<int16_t> audio;
  bool operator==(const Output& o) const {
    if (audio != o.audio || pictures.size() != o.pictures.size()) return false;
    for (size_t i = 0; i < pictures.size(); i++) {
      if (pictures[i].Px != o.pictures[i].Px) return false;
    }
    return true;
  }
};

Output take(Host& h) {
  Output o{std::move(h.pictures), std::move(h.audio)};
  h.pictures.clear();
  h.audio.clear();
  return o;
}

TEST(LibretroState, SizeIsFixedForTheContentAndTooSmallABufferIsRefused) {
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  EXPECT_EQ(h.serialize_size(), 0u) << "nothing loaded";
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  const size_t size = h.serialize_size();
  ASSERT_GT(size, 2048u);
  h.keepPictures = false;
  h.script = play;
  for (int n : {1, 60, 100, 200}) {
    h.Step(n);
    EXPECT_EQ(h.serialize_size(), size) << "after frame " << h.frame;
    EXPECT_EQ(save(h).size(), size);
  }
  std::vector<uint8_t> small(size - 1);
  EXPECT_FALSE(h.serialize(small.data(), small.size()));
}

// A state taken in the middle of a game, loaded again in the same process and in a
// freshly loaded core, replays exactly the same pictures and sound for the same input,
// and ends in the same state.
TEST(LibretroState, RoundTripsReplayTheSameGame) {
  constexpr int before = 150, after = 150;
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.values["zandik_view"] = "landscape with ZANDIK+";
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  h.script = play;
  h.Step(before);
  const std::vector<uint8_t> mid = save(h);
  take(h);
  h.Step(after);
  const Output first = take(h);
  const std::vector<uint8_t> end = save(h);

  ASSERT_TRUE(h.unserialize(mid.data(), mid.size()));
  h.frame = before;
  h.Step(after);
  EXPECT_TRUE(take(h) == first);
  EXPECT_EQ(save(h), end);

  h.unload_game();
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  ASSERT_TRUE(h.unserialize(mid.data(), mid.size()));
  take(h);
  h.frame = before;
  h.Step(after);
  EXPECT_TRUE(take(h) == first);
  EXPECT_EQ(save(h), end);
}

// Run-ahead's pattern: each frame is run, thrown away by loading the state from before
// it, and run again. The kept frames must be those of a plain run: nothing the core
// keeps (pad logic, coin pulse, statistics panels) may count a frame twice.
TEST(LibretroState, RunningEachFrameTwiceFromAStateChangesNothing) {
  constexpr int frames = 260;
  Output plain;
  {
    Host h(corePath);
    ASSERT_TRUE(h.Ok()) << h.Error();
    h.values["zandik_view"] = "landscape with ZANDIK+";
    ASSERT_TRUE(h.Load(cartridge.c_str()));
    h.script = play;
    h.Step(frames);
    plain = take(h);
  }
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.values["zandik_view"] = "landscape with ZANDIK+";
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  h.script = play;
  Output kept;
  for (int f = 0; f < frames; f++) {
    const std::vector<uint8_t> s = save(h);
    h.Step(1);
    take(h);
    ASSERT_TRUE(h.unserialize(s.data(), s.size()));
    h.frame = f;
    h.Step(1);
    Output o = take(h);
    kept.pictures.push_back(std::move(o.pictures.at(0)));
    kept.audio.insert(kept.audio.end(), o.audio.begin(), o.audio.end());
  }
  EXPECT_TRUE(kept == plain);
}

// Damaged states are refused and the game runs on as if nothing had been offered.
TEST(LibretroState, DamagedStatesAreRefusedAndLeaveTheGameAlone) {
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  h.script = play;
  h.Step(120);
  const std::vector<uint8_t> good = save(h);

  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  bad.emplace_back("zeros", std::vector<uint8_t>(good.size(), 0));
  auto flipped = good;
  flipped[good.size() / 2] ^= 0x40;
  bad.emplace_back("a flipped byte", flipped);
  auto magic = good;
  magic[0] ^= 0xFF;
  bad.emplace_back("another magic", magic);
  bad.emplace_back("truncated", std::vector<uint8_t>(good.begin(), good.end() - 1));
  bad.emplace_back("empty", std::vector<uint8_t>{});

  h.Step(30);
  const std::vector<uint8_t> now = save(h);
  for (const auto& [what, bytes] : bad) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(h.unserialize(bytes.empty() ? nullptr : bytes.data(), bytes.size()));
    EXPECT_EQ(save(h), now);
  }
  // A larger buffer than the state, as some front ends hand over, still loads.
  auto roomy = good;
  roomy.resize(good.size() + 64, 0xAA);
  EXPECT_TRUE(h.unserialize(roomy.data(), roomy.size()));
  EXPECT_EQ(save(h), good);
}

}  // namespace
}  // namespace zandik::testing
