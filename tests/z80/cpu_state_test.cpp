// Reset, stepping, prefixes, R, HALT and interrupt acceptance.
#include <gtest/gtest.h>

#include "test_bus.h"

namespace zandik::z80 {
namespace {

using testing::Machine;

TEST(Z80Flags, SzpTable) {
  const std::pair<int, int> cases[] = {{0x00, 0x44}, {0x01, 0x00}, {0x03, 0x04}, {0x28, 0x2C},
                                       {0x7F, 0x28}, {0x80, 0x80}, {0xFF, 0xAC}};
  for (auto [v, f] : cases) EXPECT_EQ(szpFlags[v], f) << "entry " << v;
}

TEST(Z80State, ResetPowerOnValues) {
  Machine m;
  CPU& c = m.cpu;
  c.B = c.A_ = c.H_ = 0x12;
  c.IX = c.IY = 0x3456;
  c.PC = 0x1234;
  c.I = c.R = 7;
  c.IFF1 = c.IFF2 = c.Halted = c.eiPending = true;
  c.IM = 2;
  c.Cycles = 99;
  c.Reset();
  EXPECT_EQ(c.AF(), 0xFFFF);
  EXPECT_EQ(c.SP, 0xFFFF);
  EXPECT_EQ(c.BC(), 0);
  EXPECT_EQ(c.A_, 0);
  EXPECT_EQ(c.H_, 0);
  EXPECT_EQ(c.IX, 0);
  EXPECT_EQ(c.IY, 0);
  EXPECT_EQ(c.PC, 0);
  EXPECT_EQ(c.I, 0);
  EXPECT_EQ(c.R, 0);
  EXPECT_EQ(c.IM, 0);
  EXPECT_EQ(c.Cycles, 0u);
  EXPECT_EQ(c.Q, 0);
  EXPECT_FALSE(c.IFF1 || c.IFF2 || c.Halted || c.eiPending);
  EXPECT_EQ(c.Bus, &m.bus);
}

TEST(Z80State, PairViews) {
  Machine m;
  CPU& c = m.cpu;
  c.setBC(0x1234);
  c.setDE(0x5678);
  c.setHL(0x9ABC);
  c.setAF(0xDEF0);
  EXPECT_EQ(c.B, 0x12);
  EXPECT_EQ(c.C, 0x34);
  EXPECT_EQ(c.D, 0x56);
  EXPECT_EQ(c.L, 0xBC);
  EXPECT_EQ(c.A, 0xDE);
  EXPECT_EQ(c.F, 0xF0);
  EXPECT_EQ(c.BC(), 0x1234);
  EXPECT_EQ(c.DE(), 0x5678);
  EXPECT_EQ(c.HL(), 0x9ABC);
  EXPECT_EQ(c.AF(), 0xDEF0);
}

}  // namespace
}  // namespace zandik::z80
