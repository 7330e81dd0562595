// Machine snapshots on the bundled cartridge: a state taken at any frame of a scripted
// session and restored into a fresh board from the same ROMs plays on exactly as the
// original did, picture and sound, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "board/gfx.h"
#include "board/state.h"
#include "board/video.h"
#include "state/state.h"

namespace zandik {
namespace {

const std::string kZip = std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip";

constexpr int kFrames = 4000;  // about 66 seconds of play
constexpr int kPoints = 240;
constexpr int kRunOn = 24;

struct Input {
  uint8_t in0 = 0xFF, in1 = 0xFF;
  bool reset = false;
};

// Attract mode, coins and starts, then a player who wanders and fires at random,
// with more coins and starts later (for the games after a game over), a DIP change
// and one machine reset.
std::vector<Input> script() {
  std::mt19937 rng(1234);
  std::vector<Input> in(kFrames);
  uint8_t held = 0xFF;
  for (int f = 0; f < kFrames; ++f) {
    if (f % 9 == 0) {
      const uint32_t r = rng();
      held = (r & 3) == 0 ? 0xFB : (r & 3) == 1 ? 0xF7 : 0xFF;
      if (r & 4) held &= 0xEF;
    }
    in[f].in1 = f > 200 ? held : 0xFF;
    const int phase = f % 1300;
    if (phase >= 60 && phase < 64) in[f].in0 = 0xFE;
    if (phase >= 120 && phase < 123) in[f].in0 = 0xF7;
  }
  in[2700].reset = true;
  return in;
}

uint64_t fnv(uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

struct Player {
  explicit Player(const assets::ROMs& roms, const board::Gfx& g) : b(board::New(roms)), gfx(g) {}
  // Runs one frame; before draining, hands the board to atEnd (the moment a snapshot
  // keeps undrained samples). Returns the hash of the frame's picture and sound.
  template <class F>
  uint64_t frame(const Input& in, F atEnd) {
    if (in.reset) b->Reset();
    b->In0 = in.in0;
    b->In1 = b->In2 = in.in1;
    b->RunFrame();
    atEnd(*b);
    return finish();
  }
  // Drains the frame's samples and draws its picture; the hash of both.
  uint64_t finish() {
    b->DrainSamples(samples);
    b->RenderUpright(gfx, img, 0, 0, 0, board::ScreenW, true);
    uint64_t h = 0xCBF29CE484222325ull;
    h = fnv(h, img.Pix.data(), img.Pix.size());
    return fnv(h, samples.data(), samples.size() * sizeof(float));
  }
  std::unique_ptr<board::Board> b;
  const board::Gfx& gfx;
  image::RGBA img{board::ScreenH, board::ScreenW};  // upright
  std::vector<float> samples;
};

TEST(StateDeterminism, RestoredBoardsPlayOnIdenticallyAtHundredsOfRandomFrames) {
  auto r = assets::Load({kZip});
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  const assets::ROMs roms = r.Value();
  auto gfx = board::NewGfx(roms.PROM, roms.Tiles, roms.Sprites);
  const state::Digest fp = state::Fingerprint(roms);
  const std::vector<Input> in = script();

  std::mt19937 rng(99);
  std::vector<int> points;
  while (points.size() < kPoints) {
    const int f = static_cast<int>(rng() % (kFrames - kRunOn));
    if (std::find(points.begin(), points.end(), f) == points.end()) points.push_back(f);
  }
  std::sort(points.begin(), points.end());
  points.push_back(kFrames);  // sentinel

  Player ref(roms, *gfx);
  ref.b->DSW0 = 0xFF;
  std::vector<uint64_t> hash(kFrames);
  std::vector<std::vector<uint8_t>> states;
  int soundIRQ = 0, halted = 0, envRamp = 0, undrained = 0;
  std::size_t next = 0;
  for (int f = 0; f < kFrames; ++f) {
    if (f == 1800) ref.b->DSW1 ^= 0x04;  // a DIP change between frames
    hash[f] = ref.frame(in[f], [&](const board::Board& b) {
      if (points[next] != f) return;
      ++next;
      soundIRQ += b.soundIRQ;
      halted += b.Main.Halted || b.Sound.Halted;
      envRamp += (b.AY[0].envOn && !b.AY[0].envHold) || (b.AY[1].envOn && !b.AY[1].envHold);
      undrained += !b.snd.out.empty();
      states.emplace_back();
      ASSERT_EQ(board::Snapshot(b, fp, states.back()), "");
    });
  }
  ASSERT_EQ(states.size(), static_cast<std::size_t>(kPoints));
  // Every point keeps a frame's samples undrained, and envelopes run mid-ramp at some.
  // The cartridge never ends a frame halted or with the sound interrupt still
  // pending; the board's own state tests put a machine in those corners.
  EXPECT_GT(envRamp, 0);
  EXPECT_EQ(undrained, kPoints);
  RecordProperty("pendingSoundIRQ", soundIRQ);
  RecordProperty("halted", halted);

  for (int i = 0; i < kPoints; ++i) {
    const int at = points[i];
    Player p(roms, *gfx);
    const Result<void> res = board::Restore(*p.b, fp, states[i]);
    ASSERT_TRUE(res.Ok()) << res.Error().Text;
    std::vector<uint8_t> again;
    ASSERT_EQ(board::Snapshot(*p.b, fp, again), "");
    ASSERT_EQ(again, states[i]) << "snapshot, restore, snapshot at frame " << at;
    // The restored board is at the end of frame `at`, not yet drained: the rest of that
    // frame (its samples and picture) and the frames after must all match.
    ASSERT_EQ(p.finish(), hash[at]) << "restored at " << at;
    for (int f = at + 1; f <= at + kRunOn; ++f) {
      ASSERT_EQ(p.frame(in[f], [](const board::Board&) {}), hash[f]) << "restored at " << at << ", frame " << f;
    }
  }
}

}  // namespace
}  // namespace zandik
