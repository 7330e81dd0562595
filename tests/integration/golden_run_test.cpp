// Long runs of the whole board, reduced to hashes of every sample, of the picture and of
// the machine state at regular frames. The values were taken from the board as it
// was before any of its speed work, so a faster scheduler, CPU or sound path must
// reproduce them bit for bit. The pictures were hashed as the board's sideways frames:
// the upright drawing is turned back by the test reference before hashing. A change to the cartridge's content changes its values
// (and only those); the test prints the new ones.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/sideways.h"
#include "assets/assets.h"
#include "board/board.h"
#include "board/gfx.h"
#include "busy_programs.h"
#include "image/image.h"
#include "machine/machine.h"

namespace zandik {
namespace {

// 64-bit FNV-1a.
struct Hash {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0x100000001b3ull;
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

template <class Core>
void hashCPU(Hash& h, const Core& c) {
  for (uint8_t r : {c.A, c.F, c.B, c.C, c.D, c.E, c.H, c.L, c.A_, c.F_, c.B_, c.C_, c.D_, c.E_,
                    c.H_, c.L_, c.I, c.R, c.IM, c.Q})
    h.value(r);
  for (uint16_t r : {c.IX, c.IY, c.SP, c.PC}) h.value(r);
  for (bool f : {c.IFF1, c.IFF2, c.Halted, c.eiPending}) h.value(f);
  h.value(c.Cycles);
}

void hashBoard(Hash& h, const board::Board& b) {
  hashCPU(h, b.Main);
  hashCPU(h, b.Sound);
  h.bytes(b.RAM.data(), b.RAM.size());
  h.bytes(b.ColorRAM.data(), b.ColorRAM.size());
  h.bytes(b.VideoRAM.data(), b.VideoRAM.size());
  for (const auto& bank : b.SpriteRAM) h.bytes(bank.data(), bank.size());
  h.bytes(b.SoundRAM.data(), b.SoundRAM.size());
  for (const auto& chip : b.AY) {
    h.bytes(chip.Reg.data(), chip.Reg.size());
    for (uint16_t t : chip.tone) h.value(t);
    for (bool o : chip.out) h.value(o);
    h.value(chip.noiseC);
    h.value(chip.lfsr);
    h.value(chip.envC);
    h.value(chip.envPos);
    for (bool f : {chip.noise, chip.envHold, chip.envAtt, chip.envOn}) h.value(f);
  }
  for (uint8_t v : {b.latch, b.soundCmd}) h.value(v);
  for (bool f : {b.nmiEnable, b.soundIRQ, b.Mute}) h.value(f);
  h.value(b.Filter);
  h.value(b.snd.pending);
  for (double d : b.snd.lp) h.value(d);
  for (double d : {b.snd.tickAcc, b.snd.sum, b.snd.hpX, b.snd.hpY}) h.value(d);
  h.value(b.snd.n);
}

struct Digest {
  uint64_t samples, pictures, state;
  size_t values;
  bool operator==(const Digest&) const = default;
};

std::string show(const Digest& d) {
  char s[160];
  std::snprintf(s, sizeof s, "{0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, %zu}",
                d.samples, d.pictures, d.state, d.values);
  return s;
}

// Runs a board as the cabinet does (output rate 48,484, a drain after every frame) with
// the inputs the script gives for each frame. Every sample value goes into one hash;
// every tenth frame the picture with and without sprites (sideways) and the machine
// state go into two more.
Digest run(board::Board& b, const board::Gfx& gfx, int frames,
           const std::function<void(int, board::Board&)>& script) {
  b.SetRate(48484);
  Hash samples, pictures, state;
  size_t values = 0;
  std::vector<float> buf;
  image::RGBA up(224, 256), img(256, 224);
  for (int f = 0; f < frames; ++f) {
    script(f, b);
    b.RunFrame();
    b.DrainSamples(buf);
    values += buf.size();
    samples.bytes(buf.data(), buf.size() * sizeof(float));
    if (f % 10 == 9) {
      for (bool sprites : {true, false}) {
        b.RenderUpright(gfx, up, 0, 0, 0, 256, sprites);
        testing::RotateBack(up, img);
        pictures.bytes(img.Pix.data(), img.Pix.size());
      }
      hashBoard(state, b);
    }
  }
  return {samples.h, pictures.h, state.h, values};
}

// The same through the machine, with run-ahead: after every frame the machine looks
// `ahead` frames further and puts the board back. The hashes are of the committed
// frames, so they must be the board's own, bit for bit. controls gives a frame's
// controls; without it the script writes the input bytes itself.
Digest runAhead(machine::Machine& m, int ahead, int frames,
                const std::function<machine::Controls(int)>& controls,
                const std::function<void(int, board::Board&)>& script) {
  m.SetRunAhead(ahead);
  board::Board& b = m.Board();
  Hash samples, pictures, state;
  size_t values = 0;
  std::vector<float> buf;
  image::RGBA up(224, 256), img(256, 224);
  for (int f = 0; f < frames; ++f) {
    if (controls) {
      m.Input(controls(f));
    } else {
      script(f, b);
    }
    m.RunFrame(buf);
    m.LookAhead();
    if (m.ShownAhead() != ahead) ADD_FAILURE() << "frame " << f << " was not looked ahead from";
    values += buf.size();
    samples.bytes(buf.data(), buf.size() * sizeof(float));
    if (f % 10 == 9) {
      for (bool sprites : {true, false}) {
        b.RenderUpright(m.Gfx(), up, 0, 0, 0, 256, sprites);
        testing::RotateBack(up, img);
        pictures.bytes(img.Pix.data(), img.Pix.size());
      }
      hashBoard(state, b);
    }
  }
  return {samples.h, pictures.h, state.h, values};
}

// Input bytes, active low: coin and start on In0, the stick and fire on In1.
constexpr uint8_t kCoin = 0xFE, kStart = 0xF7, kUp = 0xFB, kDown = 0xF7, kFire = 0xEF;

// A player: a coin and a start every 1,500 frames (the first starts a game, the others
// pile up credits), and in between runs of up, down or still chosen by a fixed
// pseudo-random sequence, with the fire button tapped. It scores about 9,000 points
// in the 6,000 frames.
struct Player {
  uint32_t seed = 12345;
  uint8_t move = 0xFF;
  void operator()(int f, board::Board& b) {
    const auto [in0, in1] = inputs(f);
    b.In0 = in0;
    b.In1 = b.In2 = in1;
  }
  // The frame's In0 and In1 (In2 is In1).
  std::pair<uint8_t, uint8_t> inputs(int f) {
    const int t = f % 1500;
    const uint8_t in0 = (t >= 120 && t < 124) ? kCoin : (t >= 180 && t < 183) ? kStart : 0xFF;
    uint8_t in1 = 0xFF;
    if (t >= 240) {
      if (f % 25 == 0) {
        seed = seed * 1103515245u + 12345u;
        const unsigned pick = (seed >> 16) % 3;
        move = pick == 0 ? kUp : pick == 1 ? kDown : 0xFF;
      }
      in1 = move;
      if (f % 7 < 2) in1 &= kFire;
    }
    return {in0, in1};
  }
};

// The player's input as the machine's controls: the same bytes through Compose (the
// coin drop's four-frame pulse, start held three frames).
machine::Controls playerControls(Player& p, int f) {
  const auto [in0, in1] = p.inputs(f);
  machine::Controls c;
  c.Coin = f % 1500 == 120;
  c.Start1 = (in0 & board::in0::Start1) == 0;
  c.Up = (in1 & board::in1::Up) == 0;
  c.Down = (in1 & board::in1::Down) == 0;
  c.Fire = (in1 & board::in1::Fire) == 0;
  return c;
}

const Digest cartridgeWant{0x88c2d081b3783d01ull, 0x456d04b5c664d3beull, 0x3e7af20be7c3bcc0ull, 9599832};

TEST(GoldenRun, CartridgeInPlay) {
  auto roms = assets::Load({std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip"});
  ASSERT_TRUE(roms.Ok()) << roms.Error().Text;
  auto b = board::New(roms.Value());
  const auto gfx = board::NewGfx(roms.Value().PROM, roms.Value().Tiles, roms.Value().Sprites);
  const Digest got = run(*b, *gfx, 6000, Player{});
  EXPECT_EQ(got, cartridgeWant) << "cartridge run: " << show(got);
}

// With run-ahead 1 to 4 the committed frames are the golden run's: every sample, the
// pictures and the machine states.
TEST(GoldenRun, CartridgeInPlayWithRunAhead) {
  auto roms = assets::Load({std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip"});
  ASSERT_TRUE(roms.Ok()) << roms.Error().Text;
  for (int ahead = 1; ahead <= machine::maxRunAhead; ahead++) {
    machine::Machine m(roms.Value(), {.Rate = 48484, .RewindFrames = 0});
    Player player;
    const Digest got =
        runAhead(m, ahead, 6000, [&player](int f) { return playerControls(player, f); }, nullptr);
    EXPECT_EQ(got, cartridgeWant) << "run-ahead " << ahead << ": " << show(got);
  }
}

// The hand-made programs: both processors busy without a pause, and both waiting in
// HALT for their interrupts. Their pictures show only the video RAM's codes through
// blank graphics, so the state hash carries most of the weight.
TEST(GoldenRun, TestPrograms) {
  struct Case {
    const char* name;
    std::unique_ptr<assets::ROMs> (*roms)();
    Digest want;
  };
  const Case cases[] = {
      {"busy", board::testprog::busyROMs,
       {0x7540986de7a1c38dull, 0x480e1bedfef22325ull, 0xfe82ec36cd29b637ull, 1919966}},
      {"halting", board::testprog::haltingROMs,
       {0xab7cc9df1890f5c9ull, 0x480e1bedfef22325ull, 0x415a0cb12de23ff0ull, 1919966}},
  };
  for (const Case& c : cases) {
    const auto roms = c.roms();
    auto b = board::New(*roms);
    const auto gfx = board::NewGfx(roms->PROM, roms->Tiles, roms->Sprites);
    auto script = [](int f, board::Board& bd) {
      bd.In0 = static_cast<uint8_t>(f * 37);  // the busy main program adds In0 into RAM
    };
    const Digest got = run(*b, *gfx, 1200, script);
    EXPECT_EQ(got, c.want) << c.name << ": " << show(got);
    // Sound commands with their interrupts in every frame, looked ahead past.
    for (int ahead : {1, machine::maxRunAhead}) {
      machine::Machine m(*roms, {.Rate = 48484, .RewindFrames = 0});
      const Digest again = runAhead(m, ahead, 1200, nullptr, script);
      EXPECT_EQ(again, c.want) << c.name << ", run-ahead " << ahead << ": " << show(again);
    }
  }
}

}  // namespace
}  // namespace zandik
