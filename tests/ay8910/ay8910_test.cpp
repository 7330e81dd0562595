#include "ay8910/ay8910.h"

#include <gtest/gtest.h>

namespace zandik::ay8910 {
namespace {

TEST(Chip, NewChipDisablesEverythingAndIsSilent) {
  Chip c = New();
  EXPECT_EQ(c.Reg[7], 0xFF);
  EXPECT_EQ(c.lfsr, 1u);
  for (int i = 0; i < 100; ++i) c.Tick();
  EXPECT_EQ(c.Output(), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace zandik::ay8910
