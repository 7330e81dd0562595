#include <gtest/gtest.h>

#include "dipui/dipui.h"

namespace zandik::dipui {
namespace {

constexpr std::array<int, 8> identity = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(Sheet, DescribeAndWarnFollowTheFirstMatchingSetting) {
  Field f{0, 0x06, "F", {{0x02, "TWO", true}, {0x04, "FOUR", false}, {0x02, "TWO AGAIN", false}}, ""};
  // Bits outside the mask do not matter.
  EXPECT_EQ(f.Describe(0x02), "TWO");
  EXPECT_EQ(f.Describe(0xF9 | 0x02), "TWO");
  EXPECT_TRUE(f.warn(0x02));  // the first of two equal values wins for name and flag
  EXPECT_EQ(f.Describe(0x04), "FOUR");
  EXPECT_FALSE(f.warn(0x04));
  // No match: "?" and no warning; with Other, the Other text, still no warning.
  EXPECT_EQ(f.Describe(0x06), "?");
  EXPECT_FALSE(f.warn(0x06));
  f.Other = "UNKNOWN";
  EXPECT_EQ(f.Describe(0x00), "UNKNOWN");
  EXPECT_FALSE(f.warn(0x00));

  // A value with bits outside the mask can never match.
  Field g{0, 0x01, "G", {{0x03, "NEVER", true}, {0x01, "ONE", false}}, ""};
  EXPECT_EQ(g.Describe(0x03), "ONE");
  EXPECT_FALSE(g.warn(0x03));
}

TEST(Sheet, BitForFindsTheLowestCarryingBit) {
  Bank b{"SW1", "DSW0", 0xFF, identity};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(b.bitFor(n), n - 1);
  EXPECT_EQ(b.bitFor(0), -1);
  EXPECT_EQ(b.bitFor(9), -1);
  Bank odd{"SW9", "X", 0, {8, 0, 3, 3, 0, 1, 0, 0}};
  EXPECT_EQ(odd.bitFor(3), 2);
  EXPECT_EQ(odd.bitFor(1), 5);
  EXPECT_EQ(odd.bitFor(8), 0);
  EXPECT_EQ(odd.bitFor(2), -1);
  EXPECT_EQ(odd.bitFor(0), 1);  // 0 is no switch number, but bitFor only compares
}

TEST(Sheet, DefaultsInBankOrder) {
  Spec s;
  EXPECT_TRUE(s.Defaults().empty());
  s.Banks = {{"A", "P", 0x12, identity}, {"B", "Q", 0xFE, identity}};
  EXPECT_EQ(s.Defaults(), (std::vector<uint8_t>{0x12, 0xFE}));
}

TEST(Sheet, SwitchRangeLabels) {
  Spec s;
  s.Banks = {{"SW1", "DSW0", 0, identity}, {"SW2", "DSW1", 0, identity},
             {"BANK", "P", 0, {8, 7, 6, 5, 4, 3, 2, 1}}};
  Screen sc;
  sc.Spec = &s;
  struct Case {
    int bank;
    uint8_t mask;
    const char* label;
  } cases[] = {
      {1, 0x80, "SW2-8"},     {1, 0x03, "SW2-1,2"}, {1, 0x05, "SW2-1..3"},
      {0, 0xF0, "SW1-5..8"},  {0, 0x0F, "SW1-1..4"}, {0, 0x81, "SW1-1..8"},  // gaps are not shown
      {2, 0x01, "BANK-8"},    {2, 0xC0, "BANK-1,2"}, {2, 0x0F, "BANK-5..8"},
  };
  for (const auto& c : cases) {
    Field f{c.bank, c.mask, "F", {{0, "X", false}}, ""};
    EXPECT_EQ(sc.switchRange(f), c.label) << int{c.mask};
  }
}

}  // namespace
}  // namespace zandik::dipui
