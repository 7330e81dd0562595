// The sound processor's idle laps (board/idle.h) replayed instead of run: the cartridge
// and the busy test programs, frame by frame, with the replays on and off, must leave
// the same machine state and the same samples; so must a board that rewinds to an
// older state with its records of later laps still kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "board/board.h"
#include "board/state.h"
#include "busy_programs.h"

namespace zandik::board {
namespace {

const std::string kZip = std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip";

// Attract mode, a coin, a start, then up, down and fire in turn, 30 frames each.
void cartridgeInput(Board& b, int frame) {
  uint8_t in0 = 0xFF, in1 = 0xFF;
  if (frame >= 120 && frame < 124) in0 = 0xFE;
  if (frame >= 184 && frame < 194) in0 = 0xF7;
  if (frame >= 194) {
    const int phase = ((frame - 194) / 30) % 3;
    in1 = phase == 0 ? 0xFB : phase == 1 ? 0xF7 : 0xEF;
  }
  b.In0 = in0;
  b.In1 = b.In2 = in1;
}

void busyInput(Board& b, int frame) { b.In0 = static_cast<uint8_t>(frame * 37); }

std::vector<uint8_t> stateOf(const Board& b) {
  std::vector<uint8_t> out;
  EXPECT_EQ(SaveState(b, out), "");
  return out;
}

// Runs `frames` frames of both boards, from `first` on, and checks that they agree.
void runBoth(Board& replaying, Board& running, int first, int frames, void (*input)(Board&, int),
             const char* name) {
  for (int f = first; f < first + frames; ++f) {
    input(replaying, f);
    input(running, f);
    replaying.RunFrame();
    running.RunFrame();
    ASSERT_EQ(replaying.DrainSamples(), running.DrainSamples()) << name << ", frame " << f;
    ASSERT_EQ(stateOf(replaying), stateOf(running)) << name << ", frame " << f;
  }
}

struct Case {
  const char* name;
  std::unique_ptr<assets::ROMs> roms;
  void (*input)(Board&, int);
  int frames;
  bool replays;  // the program waits in laps that repeat
};

TEST(IdleLaps, ReplayingChangesNothing) {
  auto cart = assets::Load({kZip});
  ASSERT_TRUE(cart) << cart.Error().Text;
  Case cases[] = {
      {"cartridge", std::make_unique<assets::ROMs>(cart.Value()), cartridgeInput, 2400, true},
      {"busy", testprog::busyROMs(), busyInput, 600, false},
      {"halting", testprog::haltingROMs(), busyInput, 600, false},
  };
  for (Case& c : cases) {
    auto replaying = New(*c.roms);
    auto running = New(*c.roms);
    running->SkipIdleLaps = false;
    runBoth(*replaying, *running, 0, c.frames, c.input, c.name);
    EXPECT_EQ(replaying->SkippedLaps > 0, c.replays) << c.name;
    EXPECT_EQ(running->SkippedLaps, 0u) << c.name;
  }
}

TEST(IdleLaps, RewindingKeepsTheRecordsHonest) {
  auto cart = assets::Load({kZip});
  ASSERT_TRUE(cart) << cart.Error().Text;
  auto replaying = New(cart.Value());
  auto running = New(cart.Value());
  running->SkipIdleLaps = false;
  runBoth(*replaying, *running, 0, 600, cartridgeInput, "to the saved frame");
  const std::vector<uint8_t> saved = stateOf(*running);
  runBoth(*replaying, *running, 600, 900, cartridgeInput, "on past it");
  // Back to frame 600, with the records of the laps since: another path from there.
  ASSERT_EQ(LoadTrusted(*replaying, saved), "");
  ASSERT_EQ(LoadTrusted(*running, saved), "");
  runBoth(*replaying, *running, 2000, 600, cartridgeInput, "after the rewind");
  // A state saved while replaying loads into a fresh board, which goes on the same way.
  const std::vector<uint8_t> mid = stateOf(*replaying);
  auto fresh = New(cart.Value());
  ASSERT_EQ(LoadState(*fresh, mid), "");
  runBoth(*fresh, *running, 2600, 300, cartridgeInput, "from a loaded state");
}

}  // namespace
}  // namespace zandik::board
