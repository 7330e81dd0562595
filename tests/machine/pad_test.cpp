// The pad logic on combined pad input: Select and Start, holds and rising edges.
#include "machine/pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "state/bytes.h"

namespace zandik::machine {
namespace {

// A held combination, repeated for some updates.
struct Hold {
  padInput in;
  int updates;
};

padInput sel() { return {.sel = true, .connected = true}; }
padInput start() { return {.start = true, .connected = true}; }
padInput both() { return {.sel = true, .start = true, .connected = true}; }
padInput none() { return {.connected = true}; }

// The updates (counted from 1) in which flag was set.
std::vector<int> run(const std::vector<Hold>& script, bool padState::*flag) {
  padTracker t;
  std::vector<int> on;
  int n = 0;
  for (const Hold& h : script) {
    for (int i = 0; i < h.updates; i++) {
      n++;
      if (t.step(h.in).*flag) on.push_back(n);
    }
  }
  return on;
}

TEST(PadLogic, SelectAndStartSequences) {
  struct Case {
    std::string name;
    std::vector<Hold> script;
    bool padState::*flag;
    std::vector<int> want;
  };
  padInput bothLeft = both();
  bothLeft.leftTop = true;
  padInput leftFace = none();
  leftFace.leftTop = true;
  const Case cases[] = {
      {"select tapped 10 updates: coin on release", {{sel(), 10}, {none(), 5}}, &padState::insertCoin, {11}},
      {"select held 39 updates: still a coin", {{sel(), 39}, {none(), 1}}, &padState::insertCoin, {40}},
      {"select held 40 updates: nothing", {{sel(), 40}, {none(), 5}}, &padState::insertCoin, {}},
      {"select released with its pad", {{sel(), 3}, {padInput{}, 2}}, &padState::insertCoin, {4}},
      {"both held 59: no quit", {{both(), 59}, {none(), 5}}, &padState::quit, {}},
      {"both held 60 and on: quit once", {{both(), 100}}, &padState::quit, {60}},
      {"combination then release: no coin", {{sel(), 5}, {both(), 5}, {none(), 3}}, &padState::insertCoin, {}},
      {"start alone every update", {{start(), 3}, {none(), 1}}, &padState::start1, {1, 2, 3}},
      {"no start 1 while select held", {{sel(), 2}, {both(), 2}, {none(), 2}}, &padState::start1, {}},
      {"start 1 waits for select's release", {{both(), 2}, {start(), 2}}, &padState::start1, {4}},
      {"left face is start 2", {{leftFace, 2}}, &padState::start2, {1, 2}},
      {"no start 2 under the combination", {{bothLeft, 3}, {leftFace, 1}}, &padState::start2, {4}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script, c.flag), c.want) << c.name;
}

TEST(PadLogic, ShoulderAndStickPressesActOnTheirRisingEdge) {
  padInput all = none();
  all.rightShoulder = all.leftShoulder = all.leftStick = all.rightStick = true;
  const std::vector<Hold> script = {{all, 3}, {none(), 1}, {all, 1}};
  for (auto flag : {&padState::toggleView, &padState::togglePlus, &padState::openDips, &padState::reset}) {
    EXPECT_EQ(run(script, flag), (std::vector<int>{1, 5}));
  }
}

// Whatever updates leave in the tracker reads back through the state file's checks:
// random presses of Select and Start (short taps, long holds, the combination held
// past the quit) and the other buttons, each state written and read again.
TEST(PadLogic, EveryTrackerStatePlayLeavesLoads) {
  std::mt19937 rng(30);
  padTracker t;
  bool sel = false, start = false;
  int64_t longest = 0;
  for (int i = 0; i < 200000; i++) {
    // Holds of a few updates to a few hundred, so that both short and long ones occur.
    if (rng() % 40 == 0) sel = !sel;
    if (rng() % (start ? 90 : 25) == 0) start = !start;
    padInput in{.sel = sel, .start = start, .connected = rng() % 50 != 0};
    in.rightShoulder = rng() % 2, in.leftShoulder = rng() % 2;
    in.rightStick = rng() % 2, in.leftStick = rng() % 2;
    t.step(in);
    longest = std::max(longest, t.bothHeld);

    std::vector<uint8_t> bytes;
    state::Writer w(bytes);
    Serialize(w, t);
    padTracker back;
    state::Reader r(bytes);
    Serialize(r, back);
    ASSERT_TRUE(r.Ok()) << "update " << i << ": " << r.Error();
    ASSERT_EQ(back, t) << "update " << i;
  }
  EXPECT_GT(longest, quitHold);
}

}  // namespace
}  // namespace zandik::machine
