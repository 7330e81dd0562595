// The rewind history on its own, over a board running the busy programs: stepping back
// gives exactly the states the board passed through, playing the same inputs again
// gives the same states, and the bounds hold.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../board/busy_programs.h"
#include "board/board.h"
#include "board/state.h"
#include "machine/rewind.h"

namespace zandik::machine {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes stateOf(const board::Board& b) {
  Bytes out;
  EXPECT_EQ(board::SaveState(b, out), "");
  return out;
}

struct Play {
  Play() : roms(board::testprog::busyROMs()), b(board::New(*roms)) {}
  void frame(uint8_t in) {
    b->In0 = in;
    b->RunFrame();
    b->DrainSamples(samples);
  }
  std::unique_ptr<assets::ROMs> roms;
  std::unique_ptr<board::Board> b;
  std::vector<float> samples;
};

TEST(Rewind, StepsBackThroughEveryStateAndReplaysTheSame) {
  Play p;
  rewinder r;
  std::vector<Bytes> seen;
  std::vector<uint8_t> inputs;
  std::mt19937 rng(5);
  r.capture(*p.b);
  seen.push_back(stateOf(*p.b));
  for (int i = 0; i < 200; ++i) {
    inputs.push_back(static_cast<uint8_t>(rng()));
    p.frame(inputs.back());
    r.capture(*p.b);
    seen.push_back(stateOf(*p.b));
  }
  EXPECT_EQ(r.frames(), 200u);

  constexpr int k = 75;
  for (int i = 1; i <= k; ++i) {
    ASSERT_TRUE(r.back(*p.b));
    ASSERT_EQ(stateOf(*p.b), seen[seen.size() - 1 - i]) << "step " << i;
  }
  // The same inputs again, captured as play goes on: the same states.
  for (int i = 0; i < k; ++i) {
    p.frame(inputs[inputs.size() - k + i]);
    r.capture(*p.b);
    ASSERT_EQ(stateOf(*p.b), seen[seen.size() - k + i]) << "frame " << i;
  }
  // And back again all the way to the first capture, where it stops.
  for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_TRUE(r.back(*p.b));
  EXPECT_EQ(stateOf(*p.b), seen.front());
  EXPECT_FALSE(r.back(*p.b));
  EXPECT_EQ(stateOf(*p.b), seen.front());
}

TEST(Rewind, KeepsWithinItsFrameCountAndItsBytes) {
  struct Bound {
    std::size_t budget, frames;
  };
  for (const Bound bound : {Bound{rewindBudget, 50}, Bound{40000, rewindFrames}}) {
    Play p;
    rewinder r(bound.budget, bound.frames);
    std::vector<Bytes> seen;
    for (int i = 0; i < 300; ++i) {
      p.frame(static_cast<uint8_t>(i * 37));
      r.capture(*p.b);
      seen.push_back(stateOf(*p.b));
      ASSERT_LE(r.frames(), bound.frames);
      ASSERT_LE(r.bytes(), bound.budget);
    }
    ASSERT_GT(r.frames(), 0u);
    // What is kept is the newest history, and it is whole.
    const std::size_t kept = r.frames();
    for (std::size_t i = 1; i <= kept; ++i) ASSERT_TRUE(r.back(*p.b));
    EXPECT_EQ(stateOf(*p.b), seen[seen.size() - 1 - kept]);
    EXPECT_FALSE(r.back(*p.b));
  }
}

TEST(Rewind, DeltaRoundTripsAndRefusesWhatDoesNotFit) {
  const Bytes a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  Bytes b = a;
  b[0] = 9;
  b[3] = 0;
  b[19] = 77;
  Bytes d;
  encodeDelta(b.data(), a.data(), a.size(), d);
  Bytes s = a;
  ASSERT_TRUE(applyDelta(d.data(), d.size(), s.data(), s.size()));
  EXPECT_EQ(s, b);
  ASSERT_TRUE(applyDelta(d.data(), d.size(), s.data(), s.size()));
  EXPECT_EQ(s, a);
  Bytes same;
  encodeDelta(a.data(), a.data(), a.size(), same);
  EXPECT_LE(same.size(), 2u);
  EXPECT_FALSE(applyDelta(d.data(), d.size(), s.data(), 10));

  // A state-sized buffer with changes at and around the scan's block edges.
  Bytes big(5000);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i * 31);
  for (size_t at : {size_t{0}, size_t{63}, size_t{64}, size_t{65}, size_t{127}, size_t{1000}, size_t{4991}, size_t{4999}}) {
    Bytes changed = big;
    changed[at] ^= 0x40;
    Bytes delta;
    encodeDelta(changed.data(), big.data(), big.size(), delta);
    Bytes back = big;
    ASSERT_TRUE(applyDelta(delta.data(), delta.size(), back.data(), back.size())) << at;
    EXPECT_EQ(back, changed) << at;
  }
}

}  // namespace
}  // namespace zandik::machine
