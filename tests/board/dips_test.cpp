/*
 * Checks the dip-switch sheet for the two switch banks: its title, defaults and notes, and that
 * its seven fields split each bank's eight bits without overlap and name every value of their
 * masks. It also checks that the coin fields are built from the shared coin table, and what each
 * field shows and warns for sample bytes. An Editor drives the sheet's screen through clicks and
 * checks how each click steps one field's bits.
 */
#include "board/dips.h"

#include <gtest/gtest.h>

#include <set>

namespace zandik::board {
namespace {

// Looks a field up by name. A missing name records a failure and returns the first field, so the
// calling test goes on without a dangling reference.
const dipui::Field& field(const char* name) {
  for (const auto& f : Dips.Fields)
    if (f.Name == name) return f;
  ADD_FAILURE() << "no field " << name;
  return Dips.Fields.front();
}

TEST(Dips, ShapeAndLabels) {
  EXPECT_EQ(Dips.Title, "ZANDIK DIP SWITCHES");
  ASSERT_EQ(Dips.Banks.size(), 2u);
  EXPECT_EQ(Dips.Defaults(), (std::vector<uint8_t>{0xFF, 0x7B}));
  EXPECT_EQ(Dips.Banks[0].Port, "DSW0");
  EXPECT_EQ(Dips.Banks[1].Port, "DSW1");
  EXPECT_EQ(Dips.Notes, (std::vector<std::string>{
                            "SETTINGS FROM THE ZANDIK DIP CHART. SAVED WITH YOUR SETTINGS.",
                            "F3 OR RIGHT STICK CLICK RESETS ANY TIME."}));

  dipui::Screen sc;
  sc.Spec = &Dips;
  // Each label follows from the field's mask, with bit n of a bank being switch n+1: DIFFICULTY's
  // bits 4-6 on bank 1 give "SW2-5..7".
  const char* labels[] = {"SW1-1..4", "SW1-5..8", "SW2-1,2", "SW2-3", "SW2-4", "SW2-5..7", "SW2-8"};
  ASSERT_EQ(Dips.Fields.size(), 7u);
  uint8_t covered[2] = {0, 0};
  for (size_t i = 0; i < 7; ++i) {
    const auto& f = Dips.Fields[i];
    EXPECT_EQ(sc.switchRange(f), labels[i]);
    EXPECT_TRUE(f.Other.empty());
    // A bit claimed by two fields of one bank fails here, and by the end the masks of each bank
    // must together cover FF.
    EXPECT_EQ(covered[f.Bank] & f.Mask, 0) << f.Name;
    covered[f.Bank] |= f.Mask;
    // Every value of the mask has exactly one setting, each inside the mask.
    std::set<uint8_t> values;
    for (const auto& s : f.Settings) {
      EXPECT_EQ(s.Value & ~f.Mask, 0) << f.Name << " " << s.Name;
      values.insert(s.Value);
    }
    EXPECT_EQ(values.size(), f.Settings.size()) << f.Name;
    // A field of k mask bits needs 2^k distinct settings, so three bits give eight.
    EXPECT_EQ(values.size(), size_t{1} << __builtin_popcount(f.Mask)) << f.Name;
  }
  EXPECT_EQ(covered[0], 0xFF);
  EXPECT_EQ(covered[1], 0xFF);
}

TEST(Dips, CoinListsComeFromTheCoinTable) {
  // The table's values run from 0x0F down to 0x01. Mask value 0 gets a setting of its own in each
  // field: FREE PLAY on COIN A and a warned INVALID on COIN B.
  ASSERT_EQ(coinTable.size(), 15u);
  const auto& a = field("COIN A").Settings;
  const auto& b = field("COIN B").Settings;
  ASSERT_EQ(a.size(), 16u);
  ASSERT_EQ(b.size(), 16u);
  for (size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(a[i].Value, coinTable[i].Value);
    EXPECT_EQ(b[i].Value, coinTable[i].Value << 4);
    EXPECT_EQ(a[i].Name, coinTable[i].Name);
    EXPECT_EQ(b[i].Name, coinTable[i].Name);
    EXPECT_EQ(coinTable[i].Value, 0x0F - i);
  }
  EXPECT_EQ(a[15].Name, "FREE PLAY");
  EXPECT_FALSE(a[15].Warn);
  EXPECT_EQ(b[15].Name, "INVALID");
  EXPECT_TRUE(b[15].Warn);

  const std::vector<dipui::Setting> in = {{0x0F, "A", true}, {0x31, "B", false}};
  // shifted moves each value four bits left in a copy and keeps the name and warning, so 0x31
  // becomes 0x310, cut to 0x10.
  const auto out = shifted(in);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Value, 0xF0);
  EXPECT_EQ(out[1].Value, 0x10);  // truncated to eight bits
  EXPECT_EQ(out[0].Name, "A");
  EXPECT_TRUE(out[0].Warn);
  EXPECT_EQ(in[0].Value, 0x0F);  // the input is left alone
}

TEST(Dips, DescriptionsAndWarnings) {
  struct Case {
    const char* field;
    uint8_t v;
    const char* name;
    bool warn;
  } cases[] = {
      {"COIN A", 0xFF, "1 COIN 1 CREDIT", false},   {"COIN B", 0xFF, "1 COIN 1 CREDIT", false},
      {"LIVES", 0x7B, "3", false},                  {"CABINET", 0x7B, "UPRIGHT", false},
      {"BONUS LIFE", 0x7B, "50K AND EVERY 80K", false}, {"DIFFICULTY", 0x7B, "1 (EASIEST)", false},
      {"DEMO SOUNDS", 0x7B, "ON", false},
      {"COIN A", 0xF0, "FREE PLAY", false},         {"COIN B", 0x0F, "INVALID", true},
      {"COIN A", 0x31, "4 COINS 3 CREDITS", false}, {"COIN B", 0x31, "3 COINS 4 CREDITS", false},
      {"LIVES", 0x7C, "255 (CHEAT)", true},         {"LIVES", 0x01, "5", false},
      {"CABINET", 0x04, "COCKTAIL", false},         {"BONUS LIFE", 0x00, "30K AND EVERY 70K", false},
      {"DIFFICULTY", 0x8F, "8 (HARDEST)", false},   {"DEMO SOUNDS", 0x80, "OFF", false},
  };
  // 7B is 0111 1011, giving LIVES 3 from bits 0-1, CABINET bit 2 clear as UPRIGHT, BONUS LIFE bit
  // 3 set, DIFFICULTY bits 4-6 = 7 as easiest, and DEMO SOUNDS bit 7 clear as ON.
  for (const auto& c : cases) {
    EXPECT_EQ(field(c.field).Describe(c.v), c.name) << c.field << " " << int{c.v};
    EXPECT_EQ(field(c.field).warn(c.v), c.warn) << c.field << " " << int{c.v};
  }
  for (const auto& f : Dips.Fields)
    for (int v = 0; v < 256; ++v) EXPECT_NE(f.Describe(static_cast<uint8_t>(v)), "?") << f.Name << v;
}

// The editor cycling a field of the sheet, through its own click path.
struct Editor {
  // Starts at the sheet's defaults. The screen reaches the banks only through the two callbacks,
  // so each click's result lands in dsw.
  uint8_t dsw[2] = {0xFF, 0x7B};
  dipui::Screen sc = dipui::New(
      Dips, [this](int i) { return dsw[i]; }, [this](int i, uint8_t v) { dsw[i] = v; });
  void click(int fld) { sc.Click({{}, dipui::hitField, 0, 0, fld}); }
};

TEST(Dips, CyclingCoinAAndDifficulty) {
  Editor e;
  e.dsw[0] = 0xA1;  // COIN A "4 COINS 3 CREDITS"
  // A click steps to the next setting in list order and wraps. At 0xA1 the low nibble holds 1, the
  // fifteenth entry, so the next click gives 0 (FREE PLAY) and the one after gives 0x0F, the first
  // entry, while the upper nibble A stays.
  e.click(0);
  EXPECT_EQ(e.dsw[0], 0xA0);
  EXPECT_EQ(Dips.Fields[0].Describe(e.dsw[0]), "FREE PLAY");
  e.click(0);
  EXPECT_EQ(e.dsw[0], 0xAF);
  EXPECT_EQ(Dips.Fields[0].Describe(e.dsw[0]), "1 COIN 1 CREDIT");

  const char* steps[] = {"2", "3", "4", "5", "6", "7", "8 (HARDEST)", "1 (EASIEST)"};
  for (const char* want : steps) {
    // Eight clicks take the difficulty once round its eight settings, from easiest at bits 4-6 = 7
    // to hardest at 0 and back, so the bank ends at 7B.
    e.click(5);
    EXPECT_EQ(Dips.Fields[5].Describe(e.dsw[1]), want);
    EXPECT_EQ(e.dsw[1] & 0x8F, 0x0B);  // only bits 4 to 6 change
  }
  EXPECT_EQ(e.dsw[1], 0x7B);

  e.dsw[1] = 0x78;  // LIVES "255 (CHEAT)" wraps back to "3"
  e.click(2);
  EXPECT_EQ(e.dsw[1], 0x7B);
}

}  // namespace
}  // namespace zandik::board
