// Whatever play leaves in the machine is a state that loads: the bundled cartridge in a
// long scripted session, the hand-made test programs, and programs that write random
// values to random sound chip registers, the filter word and the latch at random
// moments, each at several output rates and with samples left undrained, checked
// after every frame by the same loader that refuses damaged files. The loader's range
// checks must never refuse one of these. The closest each run came to the sound
// path's bounds is printed, to show how much room the checks leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "ay8910/state.h"
#include "board/board.h"
#include "board/state.h"
#include "busy_programs.h"
#include "state/state.h"

namespace zandik {
namespace {

// How near a run came to each bound, as a fraction of it (1 = on the bound).
struct Reach {
  double lp = 0, sum = 0, hpX = 0, hpDrop = 0, hpRise = 0, position = 0;
  double pending = 0, tone = 0, noise = 0, env = 0;

  void see(const board::Board& b) {
    const board::sound& s = b.snd;
    for (double l : s.lp) lp = std::max(lp, l);
    if (s.n > 0) sum = std::max(sum, s.sum / (6.0 * static_cast<double>(s.n)));
    hpX = std::max(hpX, s.hpX / board::maxAverage);
    hpDrop = std::max(hpDrop, (s.hpX - s.hpY) / board::maxAverage);
    hpRise = std::max(hpRise, (s.hpY - s.hpX) / board::highPassSlack);
    position = std::max(position, s.tickAcc / std::max(s.perSamp, board::longestStep));
    pending = std::max(pending, static_cast<double>(s.pending) / board::syncThreshold);
    for (const ay8910::Chip& c : b.AY) {
      for (uint16_t t : c.tone) tone = std::max(tone, t / double{ay8910::maxToneCount});
      noise = std::max(noise, c.noiseC / double{ay8910::maxNoiseCount});
      env = std::max(env, c.envC / double{ay8910::maxEnvCount});
    }
  }
  std::string text() const {
    char s[320];
    std::snprintf(s, sizeof s,
                  "low-pass %.6f, sum %.6f, high-pass input %.6f, drop %.6f, rise %.3g, position %.4f, "
                  "pending %.3f, tone %.3f, noise %.3f, envelope %.3f",
                  lp, sum, hpX, hpDrop, hpRise, position, pending, tone, noise, env);
    return s;
  }
};

using Script = std::function<void(int frame, board::Board&)>;

// Plays `frames` frames, draining every `drainEvery` frames and switching the output
// rate at the frames `rates` names, and loads a snapshot of every frame into a second
// board at the same rate. Stops at the first refusal.
Reach playAndLoadEveryFrame(const assets::ROMs& roms, int frames, int drainEvery,
                            const std::vector<std::pair<int, int>>& rates, const Script& script) {
  auto b = board::New(roms);
  auto into = board::New(roms);
  const state::Digest fp = state::Fingerprint(roms);
  std::vector<uint8_t> file;
  std::vector<float> samples;
  Reach reach;
  for (int f = 0; f < frames; ++f) {
    for (const auto& [at, rate] : rates) {
      if (at == f) {
        b->SetRate(rate);
        into->SetRate(rate);
      }
    }
    script(f, *b);
    b->RunFrame();
    if ((f + 1) % drainEvery == 0) b->DrainSamples(samples);
    EXPECT_EQ(board::Snapshot(*b, fp, file), "");
    const Result<void> r = board::Restore(*into, fp, file);
    EXPECT_TRUE(r.Ok()) << "frame " << f << ": " << r.Error().Text;
    if (!r.Ok()) break;
    reach.see(*b);
  }
  return reach;
}

// Input bytes, active low.
constexpr uint8_t kCoin = 0xFE, kStart = 0xF7, kUp = 0xFB, kDown = 0xF7, kFire = 0xEF;

// Coins and starts now and then, a player who wanders and fires at random, the DIP
// banks changed and the machine reset once.
Script cartridgePlayer() {
  return [rng = std::mt19937(77), held = uint8_t{0xFF}](int f, board::Board& b) mutable {
    const int t = f % 1400;
    b.In0 = (t >= 60 && t < 64) ? kCoin : (t >= 120 && t < 123) ? kStart : 0xFF;
    if (f % 11 == 0) {
      const uint32_t r = rng();
      held = (r & 3) == 0 ? kUp : (r & 3) == 1 ? kDown : 0xFF;
      if (r & 4) held &= kFire;
    }
    b.In1 = b.In2 = f > 150 ? held : 0xFF;
    if (f == 3000) b.DSW1 = 0x3B;
    if (f == 3500) b.Reset();
  };
}

TEST(StateReach, TheCartridgeInPlay) {
  auto roms = assets::Load({std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip"});
  ASSERT_TRUE(roms.Ok()) << roms.Error().Text;
  // As the cabinet runs it (48,000 Hz device), then at other devices' rates with
  // samples left for a second frame.
  const Reach a = playAndLoadEveryFrame(roms.Value(), 6000, 1, {{0, 48484}}, cartridgePlayer());
  std::printf("cartridge, 48,484 a second: %s\n", a.text().c_str());
  const Reach b = playAndLoadEveryFrame(roms.Value(), 2500, 2, {{0, 44545}, {800, 8080}, {1600, 96969}},
                                        cartridgePlayer());
  std::printf("cartridge, rates switched: %s\n", b.text().c_str());
}

TEST(StateReach, TheTestPrograms) {
  struct Case {
    const char* name;
    std::unique_ptr<assets::ROMs> (*roms)();
  };
  for (const Case& c : {Case{"busy", board::testprog::busyROMs}, Case{"halting", board::testprog::haltingROMs}}) {
    const auto roms = c.roms();
    const Reach r = playAndLoadEveryFrame(*roms, 1200, 2, {{0, 48484}, {600, 8080}},
                                          [](int f, board::Board& b) { b.In0 = static_cast<uint8_t>(f * 37); });
    std::printf("%s: %s\n", c.name, r.text().c_str());
  }
}

// A sound program of random register writes to both chips, each followed by a filter
// word and a pause of random length (some long enough for envelopes to run out), in
// one long loop; and a main program that sends commands and flips the latch's NMI,
// sound interrupt and mute bits at random.
std::unique_ptr<assets::ROMs> randomROMs(uint32_t seed) {
  std::mt19937 rng(seed);
  auto r = std::make_unique<assets::ROMs>();
  auto byte = [&] { return static_cast<uint8_t>(rng()); };
  using board::testprog::place;

  // Both programs start at 0100h, past the interrupt entries, and loop back there.
  place(r->Sound, 0x0000, {0x31, 0x00, 0x34, 0xED, 0x56, 0xFB, 0xC3, 0x00, 0x01});  // LD SP; IM 1; EI; JP 0100h
  place(r->Sound, 0x0038, {0xFB, 0xED, 0x4D});  // the command's interrupt: EI, RETI
  std::vector<uint8_t> snd;
  while (snd.size() < 0x1E00) {
    const bool chip1 = rng() & 1;
    const uint8_t reg = rng() % 16;
    // Amplitudes often follow the envelope, and shapes restart it, as games do.
    uint8_t value = byte();
    if (reg >= 8 && reg <= 10 && (rng() & 1)) value = 0x10 | (value & 0x0F);
    const uint16_t filter = 0x8000 | (rng() & 0xFFF);
    const uint8_t addressPage = chip1 ? 0x70 : 0x50, dataPage = chip1 ? 0x60 : 0x40;
    snd.insert(snd.end(), {0x3E, reg, 0x32, 0x00, addressPage,  // the address
                           0x3E, value, 0x32, 0x00, dataPage,    // the data
                           0x32, static_cast<uint8_t>(filter), static_cast<uint8_t>(filter >> 8)});
    if (rng() % 8 == 0) {
      // LD BC,n; DEC BC; LD A,B; OR C; JR NZ,-5: up to about a second.
      const auto n = static_cast<uint16_t>(rng() % 8 == 0 ? rng() : rng() % 4096);
      snd.insert(snd.end(),
                 {0x01, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x0B, 0x78, 0xB1, 0x20, 0xFB});
    } else {
      snd.insert(snd.end(), {0x06, byte(), 0x10, 0xFE});  // LD B,n; DJNZ $
    }
  }
  snd.insert(snd.end(), {0xC3, 0x00, 0x01});
  std::copy(snd.begin(), snd.end(), r->Sound.begin() + 0x100);

  place(r->Main, 0x0000, {0x31, 0x00, 0x90, 0xC3, 0x00, 0x01});  // LD SP,9000h; JP 0100h
  place(r->Main, 0x0066, {0xED, 0x45});                          // the frame NMI: RETN
  std::vector<uint8_t> main;
  while (main.size() < 0x3F00) {
    const auto latchBit = static_cast<uint8_t>(0x80 | rng() % 3);  // NMI, sound interrupt, mute
    main.insert(main.end(), {0x3E, byte(), 0x32, 0x00, 0xA1,                                      // a command
                             0x3E, static_cast<uint8_t>(rng() & 1), 0x32, latchBit, 0xA1,         // a latch bit
                             0x06, byte(), 0x10, 0xFE});                                          // a pause
  }
  main.insert(main.end(), {0xC3, 0x00, 0x01});
  std::copy(main.begin(), main.end(), r->Main.begin() + 0x100);
  return r;
}

TEST(StateReach, RandomRegisterWrites) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const auto roms = randomROMs(seed);
    const Reach r = playAndLoadEveryFrame(*roms, 900, seed % 2 + 1, {{0, 48484}, {450, seed % 2 ? 8080 : 44545}},
                                          [](int, board::Board&) {});
    std::printf("random programs, seed %u: %s\n", seed, r.text().c_str());
  }
}

}  // namespace
}  // namespace zandik
