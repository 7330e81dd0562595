// The bundled cartridge, played headless for known numbers of frames with scripted
// input: the game's rules as the statistics tracker sees them, the DIP switches, the
// picture and the sound.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "board/gfx.h"
#include "image/png.h"
#include "present/present.h"
#include "stats/stats.h"

namespace zandik {
namespace {

const std::string kZip = std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip";
const std::string kGolden = std::string(ZANDIK_SOURCE_DIR) + "/tests/integration/golden/";

// The cartridge's own RAM layout (cartridge/main.inc), beyond the three addresses the
// tracker reads.
constexpr uint16_t kState = 0x8802, kCredits = 0x8809, kLives = 0x8810, kKeeperX = 0x881D;
constexpr uint16_t kMoths = 0x8840, kMothLen = 8, kLate = 0x8826;
constexpr uint8_t kStatePlay = 2;

// Input bytes, active low.
constexpr uint8_t kCoin = 0xFE, kStart = 0xF7, kUp = 0xFB, kDown = 0xF7, kFire = 0xEF;

// One cabinet-less session on a ROM set: the board, the statistics tracker, what it
// sent and sounded, and a scripted player.
class Session {
 public:
  void open(const assets::ROMs& set) {
    roms = set;
    b = board::New(roms);
    tracker = stats::New();
    tracker->Attach(*b);
    auto counted = b->OnSound;
    b->OnSound = [this, counted](uint8_t c) {
      commands.push_back(c);
      if (counted) counted(c);
    };
    // The game must never run off into RAM or the unmapped space.
    b->Hook = [this](uint16_t pc) {
      if (pc >= 0x8000)
        ++strayMain;
      else
        ++ranInRom[pc >> 13];
    };
  }

  void frame(uint8_t in0 = 0xFF, uint8_t in1 = 0xFF) {
    b->In0 = in0;
    b->In1 = b->In2 = in1;
    b->RunFrame();
    const auto s = b->DrainSamples();
    for (size_t i = 0; i < s.size(); i += 2) audio.push_back(s[i]);
    tracker->Frame();
    if (b->Sound.PC >= 0x2000) ++straySound;
  }
  void idle(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A coin pulse as the cabinet makes it: four frames, then let go.
  void coin() {
    for (int i = 0; i < 4; ++i) frame(kCoin);
    idle(2);
  }
  void start() {
    for (int i = 0; i < 3; ++i) frame(kStart);
    idle(2);
  }
  // Power on, attract mode, a coin and a start; true once the round is under way.
  bool tryBeginGame() {
    idle(60);
    coin();
    start();
    for (int i = 0; i < 300 && ram(kState) != kStatePlay; ++i) frame();
    return ram(kState) == kStatePlay;
  }

  uint8_t ram(uint16_t addr) const { return b->RAM[addr & 0x7FF]; }
  bool playing() const { return ram(0x8806) == 1; }
  int score() const {
    auto d = [](uint8_t x) { return (x >> 4) * 10 + (x & 15); };
    return d(ram(0x88A2)) * 10000 + d(ram(0x88A3)) * 100 + d(ram(0x88A4));
  }

  // A player who aims at the nearest moth where it will be when the spark arrives.
  void aimAndFire(bool& fireHeld) {
    int best = -1, bestY = 256;
    for (int m = 0; m < 10; ++m) {
      const uint16_t a = kMoths + m * kMothLen;
      if (ram(a) == 1 && ram(a + 2) < bestY) best = m, bestY = ram(a + 2);
    }
    uint8_t in1 = 0xFF;
    if (best >= 0) {
      const uint16_t a = kMoths + best * kMothLen;
      const int flight = (bestY - 38) / 5;
      const int target = (ram(a + 1) + static_cast<int8_t>(ram(a + 3)) * flight) & 0xFF;
      const int diff = static_cast<int8_t>(static_cast<uint8_t>(target - ram(kKeeperX)));
      if (diff < -3) in1 = kUp;
      if (diff > 3) in1 = kDown;
      if (std::abs(diff) <= 6 && !fireHeld) in1 &= kFire;
    }
    fireHeld = !(in1 & 0x10);
    frame(0xFF, in1);
  }
  // Plays until the first moth is hit (at most 3,000 frames), then six frames more,
  // so that its dust is still spinning; false when no moth was hit.
  bool playToFirstHit() {
    bool fireHeld = false;
    const int left = ram(0x8901);
    for (int f = 0; f < 3000 && ram(0x8901) == left; ++f) aimAndFire(fireHeld);
    if (ram(0x8901) != left - 1) return false;
    for (int i = 0; i < 6; ++i) aimAndFire(fireHeld);
    return true;
  }

  assets::ROMs roms;
  std::unique_ptr<board::Board> b;
  std::unique_ptr<stats::Tracker> tracker;
  std::vector<uint8_t> commands;
  std::vector<float> audio;  // left channel
  int strayMain = 0, straySound = 0;
  std::array<uint64_t, 4> ranInRom{};  // main instructions run from each 8 KB program ROM
};

class Cartridge : public ::testing::Test, protected Session {
 protected:
  void SetUp() override {
    auto r = assets::Load({kZip});
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    open(r.Value());
  }

  void TearDown() override {
    EXPECT_EQ(strayMain, 0) << "main program executed outside its ROM";
    EXPECT_EQ(straySound, 0) << "sound program left its ROM";
    EXPECT_EQ(ram(kLate), 0) << "frame interrupts that came while the last frame's work still ran";
  }

  void beginGame() { ASSERT_TRUE(tryBeginGame()); }
};

TEST_F(Cartridge, CoinAndStartBeginAGameTheTrackerCounts) {
  idle(120);
  EXPECT_FALSE(playing());
  start();  // no credit yet
  EXPECT_FALSE(playing());
  coin();
  EXPECT_EQ(ram(kCredits), 0x01);
  start();
  EXPECT_TRUE(playing());
  EXPECT_EQ(ram(kCredits), 0x00);
  EXPECT_EQ(ram(kLives), 3);
  EXPECT_TRUE(tracker->Active);
  EXPECT_EQ(tracker->Life.Games, 1);
  EXPECT_EQ(ram(0x8901), 6) << "round 1 has six moths";
  EXPECT_EQ(commands, (std::vector<uint8_t>{7, 3})) << "coin, then the start tune";
}

TEST_F(Cartridge, SparksAreArrowsAndHitsAreWolves) {
  beginGame();
  commands.clear();
  bool fireHeld = false;
  int hits = 0;
  int left = ram(0x8901);
  int last = score();
  for (int f = 0; f < 4000 && hits < 4; ++f) {
    aimAndFire(fireHeld);
    const int now = ram(0x8901);
    if (now != left) {
      ASSERT_EQ(now, left - 1) << "one moth per hit";
      const int gain = score() - last;
      EXPECT_TRUE(gain == 100 || gain == 200 || gain == 300 || gain == 500) << gain;
      ++hits;
    }
    left = now;
    last = score();
  }
  ASSERT_EQ(hits, 4);
  EXPECT_TRUE(playing());
  EXPECT_EQ(tracker->Game.Wolves, 4);
  EXPECT_EQ(tracker->Score, score());
  const auto shots = std::count(commands.begin(), commands.end(), 1);
  EXPECT_GE(shots, 4);
  EXPECT_EQ(tracker->Game.Arrows, shots) << "every spark sends command 1";
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 2), 4) << "a hit sound per moth";
  // The score sits in the score area's top rows (tilemap column 1), where the
  // landscape view cuts it out: upright columns 1-6 are tilemap rows 28 down to 23.
  std::string shown;
  for (int c = 1; c <= 6; ++c) shown += static_cast<char>(b->VideoRAM[(29 - c) * 32 + 1]);
  char want[8];
  std::snprintf(want, sizeof want, "%06d", score());
  EXPECT_EQ(shown, want);
}

TEST_F(Cartridge, ClearingARoundRefillsTheMoths) {
  beginGame();
  bool fireHeld = false;
  for (int f = 0; f < 12000 && ram(0x8811) == 0x01; ++f) aimAndFire(fireHeld);
  ASSERT_EQ(ram(0x8811), 0x02) << "round 2 reached";
  EXPECT_EQ(ram(0x8901), 7) << "round 2 has seven moths";
  EXPECT_EQ(tracker->Game.Wolves, 6);
  EXPECT_NE(std::find(commands.begin(), commands.end(), 4), commands.end()) << "round end sound";
}

TEST_F(Cartridge, LosingTheLastLifeEndsTheGame) {
  b->DSW1 = 0x0B;  // three lives, hardest: the moths come quickly
  b->Reset();
  beginGame();
  int frames = 0;
  while (playing() && frames < 12000) {
    frame();
    ++frames;
  }
  ASSERT_FALSE(playing()) << "still playing after " << frames << " frames";
  EXPECT_FALSE(tracker->Active);
  EXPECT_EQ(tracker->Life.Games, 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 5), 3) << "three falls";
  EXPECT_EQ(commands.back(), 6) << "game over tune";
  idle(300);
  EXPECT_EQ(ram(kState), 0) << "back to the attract screen";
}

TEST_F(Cartridge, DipSwitchesTakeEffectAtTheNextReset) {
  idle(60);
  b->DSW1 = 0x79;  // five lives
  b->DSW0 = 0xF0;  // slot A free play
  coin();
  start();
  ASSERT_TRUE(playing());
  EXPECT_EQ(ram(kLives), 3) << "the switches were read at power-on";

  b->Reset();
  idle(60);
  EXPECT_FALSE(playing());
  start();
  EXPECT_TRUE(playing()) << "free play after the reset";
  EXPECT_EQ(ram(kLives), 5);
  EXPECT_EQ(ram(kCredits), 0);
  EXPECT_EQ(tracker->Life.Games, 2);
}

// Between the title screens the keeper plays a demo round by himself: moths fall to
// his sparks, but no game, arrow, wolf or point is counted, and with the demo sounds
// switched off the whole attract mode is silent.
TEST_F(Cartridge, AttractModeDemoCountsNothing) {
  bool demo = false;
  int hits = 0, left = ram(0x8901);
  for (int f = 0; f < 1500; ++f) {
    frame();
    if (ram(kState) == 6) {
      demo = true;
      if (ram(0x8901) + 1 == left) ++hits;
    }
    left = ram(0x8901);
    ASSERT_FALSE(playing()) << "frame " << f;
  }
  EXPECT_TRUE(demo);
  EXPECT_GT(hits, 0);
  EXPECT_EQ(score(), 0);
  EXPECT_EQ(tracker->Life, stats::Counts{});
  EXPECT_NE(std::find(commands.begin(), commands.end(), 2), commands.end()) << "demo sounds on";

  commands.clear();
  b->DSW1 = 0xFB;
  b->Reset();
  idle(1500);
  EXPECT_TRUE(commands.empty()) << commands.size() << " commands with the demo sounds off";
}

// Each coin slot has its own coinage from DSW0; slot B is the second coin input.
TEST_F(Cartridge, CoinageFollowsEachSlotsSwitches) {
  struct Case {
    uint8_t dsw0, in0;
    int coins;
    uint8_t credits;  // BCD
  } cases[] = {
      {0xFF, kCoin, 1, 0x01}, {0xFD, kCoin, 1, 0x03}, {0xF8, kCoin, 1, 0x00}, {0xF8, kCoin, 2, 0x01},
      {0xF1, kCoin, 4, 0x03}, {0x8F, 0xFD, 1, 0x00},  {0x8F, 0xFD, 2, 0x01},  {0x0F, 0xFD, 1, 0x01},
      {0xF9, kCoin, 15, 0x99},
  };
  for (const auto& c : cases) {
    b->DSW0 = c.dsw0;
    b->Reset();
    idle(30);
    for (int i = 0; i < c.coins; ++i) {
      for (int k = 0; k < 4; ++k) frame(c.in0);
      idle(2);
    }
    EXPECT_EQ(ram(kCredits), c.credits) << "DSW0 " << std::hex << int(c.dsw0) << ", " << std::dec << c.coins
                                        << " coins in slot " << (c.in0 == kCoin ? "A" : "B");
  }
}

// With the bonus switch off the first extra lamp comes at 30,000 points, the next
// 70,000 later; the high score keeps up and outlives a machine reset.
TEST_F(Cartridge, BonusLampAndHighScore) {
  b->DSW1 = 0x73;
  b->Reset();
  beginGame();
  b->RAM[0x88A2 & 0x7FF] = 0x02;
  b->RAM[0x88A3 & 0x7FF] = 0x99;
  bool fireHeld = false;
  const int left = ram(0x8901);
  for (int f = 0; f < 3000 && ram(0x8901) == left; ++f) aimAndFire(fireHeld);
  ASSERT_EQ(ram(0x8901), left - 1);
  idle(2);
  EXPECT_GE(score(), 30000);
  EXPECT_EQ(ram(kLives), 4);
  EXPECT_EQ(ram(0x8817), 0x10) << "next lamp at 100,000";
  EXPECT_NE(std::find(commands.begin(), commands.end(), 8), commands.end()) << "bonus sound";
  // The high score follows the score, and a machine reset keeps it as the RAM keeps it.
  const std::vector<uint8_t> high = {ram(0x88B0), ram(0x88B1), ram(0x88B2)};
  EXPECT_EQ(high, (std::vector<uint8_t>{ram(0x88A2), ram(0x88A3), ram(0x88A4)}));
  b->Reset();
  idle(10);
  EXPECT_EQ(high, (std::vector<uint8_t>{ram(0x88B0), ram(0x88B1), ram(0x88B2)}));
  EXPECT_EQ(score(), 0);
}

// The spark's sound is the sound program's pluck on F5: period 160, that is
// 1,789,772 / (16 x 160) = 699.1 Hz.
TEST_F(Cartridge, SparkSoundsAtItsPitch) {
  beginGame();
  idle(30);
  audio.clear();
  frame(0xFF, kFire);
  idle(12);
  ASSERT_EQ(std::count(commands.begin(), commands.end(), 1), 1);
  size_t first = 0;
  while (first < audio.size() && std::fabs(audio[first]) < 1e-3) ++first;
  ASSERT_LT(first + 4800, audio.size()) << "the spark is silent";
  const std::vector<float> w(audio.begin() + static_cast<long>(first), audio.begin() + static_cast<long>(first) + 4800);
  double rms = 0;
  for (float x : w) rms += x * x;
  rms = std::sqrt(rms / w.size());
  EXPECT_GT(rms, 0.05);
  // The strongest frequency between 200 Hz and 4 kHz, at 48,000 samples a second.
  double bestF = 0, bestP = -1;
  for (double f = 200; f <= 4000; f += 1) {
    double re = 0, im = 0;
    const double k = 2 * std::numbers::pi * f / 48000;
    for (size_t i = 0; i < w.size(); ++i) {
      re += w[i] * std::cos(k * i);
      im += w[i] * std::sin(k * i);
    }
    if (re * re + im * im > bestP) bestP = re * re + im * im, bestF = f;
  }
  EXPECT_NEAR(bestF, 699.1, 6.0);
}

// Every command the game sends makes a sound that dies away again, and the effects
// that choose an RC filter leave their choice in the board's filter word.
TEST_F(Cartridge, EverySoundCommandSoundsAndEnds) {
  struct Case {
    uint8_t cmd;
    uint16_t mask, bits;  // of the filter word while the effect plays
  } cases[] = {
      {1, 0x0C0, 0x000},  // spark: chip 0 A unfiltered
      {2, 0x300, 0x200},  // hit: noise on chip 0 B through the small capacitor
      {3, 0x00F, 0x004},  // start: tune on chip 1 A clear, bass on chip 1 B softened
      {4, 0x00F, 0x004},  // round won
      {5, 0x330, 0x330},  // fall: chip 1 C and the thud on chip 0 B through both capacitors
      {6, 0x00F, 0x00D},  // game over
      {7, 0x030, 0x000},  // coin
      {8, 0x003, 0x000},  // extra lamp
      {9, 0x00F, 0x008},  // attract chime and its filtered echo
  };
  for (const auto& c : cases) {
    auto quiet = board::New(roms);
    quiet->DSW1 = 0xFB;  // demo sounds off: the attract screen stays silent
    quiet->Reset();
    for (int i = 0; i < 60; ++i) quiet->RunFrame();
    quiet->DrainSamples();
    quiet->setSoundCmd(c.cmd);
    quiet->setLatch(0xA181, 0);
    quiet->setLatch(0xA181, 1);
    float loud = 0;
    for (int i = 0; i < 12; ++i) {
      quiet->RunFrame();
      for (float x : quiet->DrainSamples()) loud = std::max(loud, std::fabs(x));
    }
    EXPECT_GT(loud, 0.05f) << "command " << int(c.cmd);
    EXPECT_EQ(quiet->Filter & c.mask, c.bits) << "command " << int(c.cmd);
    float tail = 0;
    for (int i = 0; i < 300; ++i) {
      quiet->RunFrame();
      const auto s = quiet->DrainSamples();
      if (i >= 270)
        for (float x : s) tail = std::max(tail, std::fabs(x));
    }
    EXPECT_LT(tail, 1e-3f) << "command " << int(c.cmd) << " still sounds after five seconds";
    EXPECT_LT(quiet->Sound.PC, 0x2000) << "command " << int(c.cmd);
  }
}

// The picture at known frames, against images checked by eye: the attract screen
// and a round under way. A mismatch writes the frame beside the build.
void expectGolden(const image::RGBA& img, const std::string& name) {
  image::RGBA want;
  const std::string err = image::ReadPNG(kGolden + name, want);
  const bool same = err.empty() && want.Rect == img.Rect && want.Pix == img.Pix;
  if (!same) image::WritePNG(std::string(ZANDIK_BINARY_DIR) + "/" + name, img);
  EXPECT_TRUE(same) << name << (err.empty() ? " differs" : ": " + err) << "; this frame is in "
                    << ZANDIK_BINARY_DIR << "/" << name;
}

// The classic picture and the landscape canvas, as the front ends draw them.
image::RGBA upright(const board::Board& b, const board::Gfx& gfx) {
  image::RGBA up(present::ClassicW, present::ClassicH);
  present::Classic(b, gfx, up);
  return up;
}

image::RGBA landscape(const board::Board& b, const board::Gfx& gfx) {
  image::RGBA hud(present::ClassicW, present::ClassicH), land(present::LandscapeW, present::LandscapeH);
  present::Landscape(b, gfx, hud, land, nullptr);
  return land;
}

TEST_F(Cartridge, PictureMatchesTheGoldenFrames) {
  const auto gfx = board::NewGfx(roms.PROM, roms.Tiles, roms.Sprites);
  idle(300);
  expectGolden(upright(*b, *gfx), "cartridge_attract.png");
  beginGame();
  // A little play: the first moth hit, its dust still spinning.
  ASSERT_TRUE(playToFirstHit());
  const image::RGBA up = upright(*b, *gfx);
  expectGolden(up, "cartridge_play.png");
  // The landscape view cuts score, high score, round, lives and credits out of the
  // score area into its side columns.
  expectGolden(landscape(*b, *gfx), "cartridge_landscape.png");
}

// ---------------------------------------------------------------------------
// Every ROM file counts: a swapped pair of files, a flipped byte in a place the game
// uses or a file turned to filler shows in what the checks above look at.

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // zip order

Files readZip(const std::string& path) {
  Files out;
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_file_t* f = zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0
                        ? zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0)
                        : nullptr;
    if (!f) continue;
    std::vector<uint8_t> data(st.size);
    if (zip_fread(f, data.data(), st.size) == static_cast<zip_int64_t>(st.size)) out.emplace_back(st.name, data);
    zip_fclose(f);
  }
  zip_discard(za);
  return out;
}

bool writeZip(const std::string& path, const Files& files) {
  std::remove(path.c_str());
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) return false;
  for (const auto& [name, data] : files) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      if (src) zip_source_free(src);
      zip_discard(za);
      return false;
    }
  }
  return zip_close(za) == 0;
}

// The labels of an assembled program, from the assembler's label file.
std::map<std::string, uint16_t> readLabels(const std::string& path) {
  std::map<std::string, uint16_t> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    const size_t colon = line.find(':'), dollar = line.find('$');
    if (colon != std::string::npos && dollar != std::string::npos)
      out[line.substr(0, colon)] = static_cast<uint16_t>(std::stoul(line.substr(dollar + 1), nullptr, 16));
  }
  return out;
}

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* c = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0x100000001B3ull;
  return h;
}
template <class T>
uint64_t fnv(uint64_t h, const std::vector<T>& v) {
  return fnv(h, v.data(), v.size() * sizeof(T));
}

// Which ROM halves the picture draws from: bit 0 the first tile ROM, 1 the second,
// 2 the first sprite ROM, 3 the second. A pixel value's two low bits come from the
// first ROM of its pair, the two high bits from the second.
int romsOnScreen(const board::Board& b, const board::Gfx& gfx) {
  auto halves = [](const auto& pixels) {
    int h = 0;
    for (uint8_t v : pixels) h |= (v & 3 ? 1 : 0) | (v & 12 ? 2 : 0);
    return h;
  };
  int seen = 0;
  for (int r = 2; r < 30; ++r)
    for (int c = 0; c < 32; ++c) seen |= halves(gfx.Tiles[b.VideoRAM[r * 32 + c]]);
  for (int k = 8; k < 32; ++k)
    if (const int y = b.SpriteRAM[1][2 * k + 1]; y > 0 && y < 240)
      seen |= halves(gfx.Sprites[b.SpriteRAM[0][2 * k + 1] & 63]) << 2;
  return seen;
}

// What the checks above see of the golden session, in two stages: the attract
// picture, then the play and landscape pictures; each stage with the sound commands,
// the sound, the tracker's counts and the stray-execution and late-frame counters so
// far. Given `want`, the session stops after a first stage that already differs.
// `onScreen` gets romsOnScreen of both stages.
std::array<uint64_t, 2> observe(Session& s, const std::array<uint64_t, 2>* want = nullptr,
                                std::array<int, 2>* onScreen = nullptr) {
  const auto gfx = board::NewGfx(s.roms.PROM, s.roms.Tiles, s.roms.Sprites);
  auto checks = [&s](uint64_t h) {
    h = fnv(h, s.commands);
    h = fnv(h, s.audio);
    const int64_t counts[] = {s.strayMain,
                              s.straySound,
                              s.ram(kLate),
                              static_cast<int64_t>(s.tracker->Score),
                              static_cast<int64_t>(s.tracker->Life.Games),
                              static_cast<int64_t>(s.tracker->Game.Wolves),
                              static_cast<int64_t>(s.tracker->Game.Arrows),
                              s.playing()};
    return fnv(h, counts, sizeof counts);
  };
  std::array<uint64_t, 2> seen{};
  s.idle(300);
  seen[0] = checks(fnv(0xCBF29CE484222325ull, upright(*s.b, *gfx).Pix));
  if (onScreen) (*onScreen)[0] = romsOnScreen(*s.b, *gfx);
  if (want && seen[0] != (*want)[0]) return seen;
  const bool began = s.tryBeginGame();
  const bool hit = began && s.playToFirstHit();
  const image::RGBA up = upright(*s.b, *gfx);
  const image::RGBA land = landscape(*s.b, *gfx);
  const uint64_t flags = began * 2 + hit;
  seen[1] = checks(fnv(fnv(fnv(0xCBF29CE484222325ull, &flags, sizeof flags), up.Pix), land.Pix));
  if (onScreen) (*onScreen)[1] = romsOnScreen(*s.b, *gfx);
  return seen;
}

TEST(CartridgeROMs, EverySwapFlipAndFillerShows) {
  const Files files = readZip(kZip);
  ASSERT_EQ(files.size(), 13u);
  auto index = [&files](const std::string& name) {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i].first == name) return i;
    ADD_FAILURE() << name << " is not in the zip";
    return size_t{0};
  };
  auto commonest = [](const std::vector<uint8_t>& d) {
    std::array<size_t, 256> n{};
    for (uint8_t x : d) ++n[x];
    return static_cast<uint8_t>(std::max_element(n.begin(), n.end()) - n.begin());
  };
  // No file is filler: at least 1/32 of each differs from its commonest byte.
  for (const auto& [name, data] : files) {
    const uint8_t c = commonest(data);
    EXPECT_GE(static_cast<size_t>(std::count_if(data.begin(), data.end(), [c](uint8_t x) { return x != c; })) * 32,
              data.size())
        << name << " is mostly filler";
  }

  Session good;
  {
    auto r = assets::Load({kZip});
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    good.open(r.Value());
  }
  std::array<int, 2> onScreen{};
  const auto want = observe(good, nullptr, &onScreen);
  EXPECT_EQ(onScreen[0], 15) << "the attract mode draws from both tile ROMs and both sprite ROMs";
  EXPECT_EQ(onScreen[1], 15) << "play draws from both tile ROMs and both sprite ROMs";
  const char* program[] = {"1.4a", "2.5a", "3.6a", "4.7a"};
  for (int r = 0; r < 4; ++r) EXPECT_GT(good.ranInRom[r], 0u) << "no code ran from " << program[r];

  struct Variant {
    std::string what;
    Files files;
  };
  std::vector<Variant> variants;
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t j = i + 1; j < files.size(); ++j)
      if (files[i].second.size() == files[j].second.size()) {
        Variant v{files[i].first + " swapped with " + files[j].first, files};
        std::swap(v.files[i].second, v.files[j].second);
        variants.push_back(std::move(v));
      }
  for (size_t i = 0; i < files.size(); ++i) {
    Variant v{files[i].first + " turned to filler", files};
    auto& d = v.files[i].second;
    std::fill(d.begin(), d.end(), commonest(d));
    variants.push_back(std::move(v));
  }

  // Places the golden session uses in each file: code it runs and data it reads in
  // every program ROM, the graphics of something on screen, colours in use.
  const auto mainLabels = readLabels(std::string(ZANDIK_BINARY_DIR) + "/cartridge/main.sym");
  const auto soundLabels = readLabels(std::string(ZANDIK_BINARY_DIR) + "/cartridge/sound.sym");
  struct Place {
    const char* file;
    const std::map<std::string, uint16_t>* labels;  // null: `at` is the offset itself
    const char* what;                                // the label, or what lies there
    size_t at;                                       // past the label
    size_t element = 0;  // graphics: the bytes of the element; the first nonzero one is flipped
  } places[] = {
      {"1.4a", &mainLabels, "gameframe", 0},
      {"1.4a", &mainLabels, "cointab", 30},  // 1 coin 1 credit
      {"2.5a", &mainLabels, "doplay", 0},
      {"2.5a", &mainLabels, "roundmoths", 0},
      {"3.6a", &mainLabels, "drawtitle", 0},
      {"3.6a", &mainLabels, "attracttext", 3},
      {"4.7a", &mainLabels, "print", 0},
      {"4.7a", &mainLabels, "labels", 3},
      {"xx.7a", &soundLabels, "irq", 0},
      {"xx.7a", &soundLabels, "ops", 10},  // the wait op
      {"xx.8a", &soundLabels, "tickvoice", 0},
      {"xx.8a", &soundLabels, "sc_shot", 5},  // the spark's pitch
      {"8.10g", nullptr, "the letter S", 0x53 * 16, 16},
      {"7.9g", nullptr, "the vine", 0x81 * 16, 16},
      {"6.9a", nullptr, "the moth", 1 * 64, 64},
      {"5.8a", nullptr, "the keeper", 3 * 64, 64},
      {"zandik.pr1", nullptr, "white", 17},
      {"zandik.pr3", nullptr, "the text's ink", 1},
      {"zandik.pr2", nullptr, "the keeper's coat", 4 * 16 + 13},
  };
  const std::map<std::string, uint16_t> base = {{"1.4a", 0x0000}, {"2.5a", 0x2000}, {"3.6a", 0x4000},
                                                {"4.7a", 0x6000}, {"xx.7a", 0x0000}, {"xx.8a", 0x1000}};
  for (const Place& p : places) {
    const size_t f = index(p.file);
    const auto& data = files[f].second;
    size_t at = p.at;
    if (p.labels) {
      const auto it = p.labels->find(p.what);
      ASSERT_NE(it, p.labels->end()) << p.what;
      at += static_cast<size_t>(it->second - base.at(p.file));
    }
    for (const size_t end = at + p.element; at + 1 < end && at < data.size() && data[at] == 0;) ++at;
    ASSERT_LT(at, data.size()) << p.what << " lies outside " << p.file;
    Variant v{std::string("a byte of ") + p.what + " flipped in " + p.file, files};
    v.files[f].second[at] ^= 0xFF;
    variants.push_back(std::move(v));
  }

  const std::string zip = std::string(ZANDIK_BINARY_DIR) + "/cartridge_variant.zip";
  for (const Variant& v : variants) {
    ASSERT_TRUE(writeZip(zip, v.files)) << zip;
    auto r = assets::Load({zip});
    ASSERT_TRUE(r.Ok()) << v.what << ": " << r.Error().Text;
    Session s;
    s.open(r.Value());
    EXPECT_NE(observe(s, &want), want) << v.what << " passes every check";
  }
  std::remove(zip.c_str());
}

}  // namespace
}  // namespace zandik
