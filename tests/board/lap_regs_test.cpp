// The idle laps' copy of the sound processor's registers (board/idle.h) against the
// processor's own list of its state (z80/state.h): every field but R and Cycles must
// be taken and given back, so that a field added to the processor and its states, but
// not to the laps, shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "state/bytes.h"
#include "z80/state.h"

namespace zandik::board {
namespace {

std::vector<uint8_t> stateOf(SoundCPU& c) {
  std::vector<uint8_t> out;
  state::Writer w(out);
  z80::Serialize(w, c);
  return out;
}

TEST(LapRegs, CoverEveryProcessorFieldButRAndCycles) {
  SoundCPU zero;
  const std::vector<uint8_t> base = stateOf(zero);
  // The bytes of R and Cycles in the processor's state.
  SoundCPU advanced;
  advanced.R = 0x7F;
  advanced.Cycles = ~uint64_t{0};
  const std::vector<uint8_t> counted = stateOf(advanced);
  ASSERT_EQ(counted.size(), base.size());

  int fields = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (counted[i] != base[i]) continue;
    // One field of the state set to 1 (a value every field takes).
    std::vector<uint8_t> one = base;
    one[i] = 1;
    SoundCPU c;
    state::Reader r(one);
    z80::Serialize(r, c);
    ASSERT_TRUE(r.Ok()) << "byte " << i << ": " << r.Error();
    EXPECT_FALSE(lapRegsOf(c) == lapRegsOf(zero)) << "byte " << i << " of the state is not in the lap's registers";
    SoundCPU back;
    setLapRegs(back, lapRegsOf(c));
    EXPECT_EQ(stateOf(back), one) << "byte " << i << " of the state is not given back by the lap's registers";
    ++fields;
  }
  EXPECT_GT(fields, 30);
}

}  // namespace
}  // namespace zandik::board
