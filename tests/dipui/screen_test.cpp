#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/dips.h"
#include "dipui/dipui.h"

namespace zandik::dipui {
namespace {

// A host for the editor over the board's sheet: the bank bytes and a record of
// every callback.
struct Host {
  uint8_t dsw[2] = {0xFF, 0x7B};
  int sets = 0, changed = 0, resets = 0;
  std::vector<std::string> said;
  Screen sc = New(board::Dips, [this](int i) { return dsw[i]; },
                  [this](int i, uint8_t v) {
                    dsw[i] = v;
                    ++sets;
                  });
  Host() {
    sc.OnReset = [this] { ++resets; };
    sc.Changed = [this] { ++changed; };
    sc.Say = [this](const std::string& s) { said.push_back(s); };
  }
  Host(const Host&) = delete;
};

TEST(Screen, NewTakesBootFromTheBanks) {
  uint8_t dsw[2] = {0x12, 0x34};
  Screen sc = New(board::Dips, [&](int i) { return dsw[i]; }, [&](int i, uint8_t v) { dsw[i] = v; });
  EXPECT_EQ(sc.Spec, &board::Dips);
  EXPECT_EQ(sc.Focus, -1);
  EXPECT_FALSE(sc.Open);
  EXPECT_FALSE(sc.OnReset || sc.Changed || sc.Say);
  EXPECT_EQ(sc.Boot, (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_FALSE(sc.Pending());
  EXPECT_FALSE(sc.AtDefaults());
  dsw[0] = 0xFF;
  dsw[1] = 0x7B;
  EXPECT_TRUE(sc.AtDefaults());
  EXPECT_TRUE(sc.Pending());
}

TEST(Screen, HitsOfTheBoardSheet) {
  Host h;
  EXPECT_EQ(h.sc.bankY(0), 34);
  EXPECT_EQ(h.sc.bankY(1), 112);
  EXPECT_EQ(h.sc.bankBodyH(), 30);
  EXPECT_EQ(h.sc.resetY(), 164);
  EXPECT_EQ(h.sc.rowH(), 15);

  const auto hits = h.sc.Hits();
  ASSERT_EQ(hits.size(), 26u);
  EXPECT_EQ(h.sc.hitCount(), 26);
  const int xs[8] = {14, 31, 43, 55, 67, 79, 91, 103};
  const int ws[8] = {17, 12, 12, 12, 12, 12, 12, 17};
  for (int bank = 0; bank < 2; ++bank)
    for (int j = 0; j < 8; ++j)
      EXPECT_EQ(hits[static_cast<size_t>(bank * 8 + j)],
                (Hit{{xs[j], bank == 0 ? 38 : 116, ws[j], 40}, hitSwitch, bank, j, 0}))
          << bank << " " << j;
  for (int f = 0; f < 7; ++f)
    EXPECT_EQ(hits[static_cast<size_t>(16 + f)], (Hit{{136, 34 + 15 * f, 236, 13}, hitField, 0, 0, f}));
  EXPECT_EQ(hits[23], (Hit{{14, 164, 112, 18}, hitReset, 0, 0, 0}));
  EXPECT_EQ(hits[24], (Hit{{14, 188, 54, 14}, hitDefaults, 0, 0, 0}));
  EXPECT_EQ(hits[25], (Hit{{72, 188, 54, 14}, hitClose, 0, 0, 0}));

  // The hit list does not follow the bank values.
  h.dsw[0] = 0x00;
  EXPECT_EQ(h.sc.Hits(), hits);
}

TEST(Screen, AtFindsRegionsAndLeavesEdgesOut) {
  Host h;
  struct Case {
    int x, y, hit;
  } cases[] = {
      {14, 38, 0},   {30, 77, 0},   {31, 38, 1},   {119, 38, 7},  {120, 38, -1}, {124, 40, -1},
      {14, 78, -1},  {50, 116, 10}, {13, 120, -1}, {136, 34, 16}, {371, 46, 16}, {372, 34, -1},
      {200, 47, -1}, {200, 49, 17}, {200, 136, 22}, {20, 170, 23}, {125, 181, 23}, {126, 170, -1},
      {20, 190, 24}, {67, 201, 24}, {68, 190, -1}, {72, 190, 25}, {125, 201, 25}, {125, 202, -1},
      {-1, -1, -1},  {0, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(h.sc.At(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(Screen, MoveWrapsAndStartsAtTheFirstRegion) {
  Host h;
  h.sc.Move(-1);
  EXPECT_EQ(h.sc.Focus, 0);
  h.sc.Focus = -1;
  h.sc.Move(+1);
  EXPECT_EQ(h.sc.Focus, 0);
  h.sc.Move(-1);
  EXPECT_EQ(h.sc.Focus, 25);
  h.sc.Move(+1);
  EXPECT_EQ(h.sc.Focus, 0);
  h.sc.Focus = 24;
  h.sc.Move(+3);
  EXPECT_EQ(h.sc.Focus, 1);
  h.sc.Move(-55);  // more than a full turn backwards
  EXPECT_EQ(h.sc.Focus, 24);
  h.sc.Focus = 40;  // out of range still steps by the same rule
  h.sc.Move(+1);
  EXPECT_EQ(h.sc.Focus, 15);
  h.sc.Focus = -7;
  h.sc.Move(+5);
  EXPECT_EQ(h.sc.Focus, 0);
}

TEST(Screen, HoverTakesFocusOnlyOverARegion) {
  Host h;
  h.sc.Hover(200, 40);
  EXPECT_EQ(h.sc.Focus, 16);
  h.sc.Hover(300, 210);
  EXPECT_EQ(h.sc.Focus, 16);
  h.sc.Hover(20, 170);
  EXPECT_EQ(h.sc.Focus, 23);
  EXPECT_EQ(h.sets + h.changed + h.resets, 0);
}

TEST(Screen, SwitchClicksFlipOneBit) {
  Host h;
  // Switch 3 of SW2 is hit 10.
  EXPECT_TRUE(h.sc.ClickAt(50, 120));
  EXPECT_EQ(h.sc.Focus, 10);
  EXPECT_EQ(h.dsw[1], 0x7F);
  EXPECT_EQ(h.changed, 1);
  h.sc.Activate();  // the focus stayed on the switch, so this repeats the flip
  EXPECT_EQ(h.dsw[1], 0x7B);
  EXPECT_EQ(h.changed, 2);
  EXPECT_EQ(h.dsw[0], 0xFF);
  h.sc.Click({{}, hitSwitch, 0, 7, 0});
  EXPECT_EQ(h.dsw[0], 0x7F);
  EXPECT_EQ(h.changed, 3);
  EXPECT_EQ(h.sets, 3);
  EXPECT_TRUE(h.said.empty());
  EXPECT_EQ(h.resets, 0);
}

TEST(Screen, FieldClicksCycleSettings) {
  Host h;
  h.sc.Click({{}, hitField, 0, 0, 2});  // LIVES: "3" -> "4"
  EXPECT_EQ(h.dsw[1], 0x7A);
  h.dsw[1] = 0x78;  // "255 (CHEAT)" wraps to "3"
  h.sc.Click({{}, hitField, 0, 0, 2});
  EXPECT_EQ(h.dsw[1], 0x7B);
  EXPECT_EQ(h.changed, 2);

  // A field whose bits match nothing jumps to its first setting, keeping other bits.
  Spec odd;
  odd.Banks = {{"B", "P", 0, {1, 2, 3, 4, 5, 6, 7, 8}}};
  odd.Fields = {{0, 0x06, "F", {{0x04, "FOUR", false}, {0x02, "TWO", false}}, ""}};
  uint8_t v = 0xF1;
  Screen sc = New(odd, [&](int) { return v; }, [&](int, uint8_t nv) { v = nv; });
  sc.Click({{}, hitField, 0, 0, 0});  // no Changed set: skipped without harm
  EXPECT_EQ(v, 0xF5);
  sc.Click({{}, hitField, 0, 0, 0});
  EXPECT_EQ(v, 0xF3);
}

TEST(Screen, ClickOutsideAndOutOfRangeFocusChangeNothing) {
  Host h;
  h.sc.Focus = 5;
  EXPECT_FALSE(h.sc.ClickAt(120, 38));
  EXPECT_EQ(h.sc.Focus, 5);
  for (int f : {-1, 26, 1000}) {
    h.sc.Focus = f;
    h.sc.Activate();
  }
  // Hits that no list would hold do nothing either.
  h.sc.Click({{}, 7, 0, 0, 0});
  h.sc.Click({{}, hitSwitch, 2, 0, 0});
  h.sc.Click({{}, hitSwitch, 0, 8, 0});
  h.sc.Click({{}, hitField, 0, 0, 7});
  EXPECT_EQ(h.sets + h.changed + h.resets, 0);
  EXPECT_TRUE(h.said.empty());
  EXPECT_EQ(h.dsw[0], 0xFF);
  EXPECT_EQ(h.dsw[1], 0x7B);
}

TEST(Screen, DefaultsResetAndPending) {
  Host h;
  EXPECT_FALSE(h.sc.Pending());
  EXPECT_TRUE(h.sc.AtDefaults());

  // DEFAULTS with nothing to change still saves once and says so.
  EXPECT_TRUE(h.sc.ClickAt(20, 190));
  EXPECT_EQ(h.sc.Focus, 24);
  EXPECT_EQ(h.sets, 2);
  EXPECT_EQ(h.changed, 1);
  EXPECT_EQ(h.said, (std::vector<std::string>{"FACTORY SETTINGS"}));
  EXPECT_FALSE(h.sc.Pending());

  // The game started with edited banks; DEFAULTS restores them but leaves Boot, so
  // the change waits for RESET.
  h.dsw[0] = 0x00;
  h.dsw[1] = 0x01;
  h.sc.Snapshot();
  h.sc.Activate();
  EXPECT_EQ(h.dsw[0], 0xFF);
  EXPECT_EQ(h.dsw[1], 0x7B);
  EXPECT_EQ(h.changed, 2);
  EXPECT_TRUE(h.sc.Pending());
  EXPECT_TRUE(h.sc.AtDefaults());
  EXPECT_EQ(h.sc.Boot, (std::vector<uint8_t>{0x00, 0x01}));

  h.sc.ClickAt(60, 170);  // RESET
  EXPECT_EQ(h.resets, 1);
  EXPECT_FALSE(h.sc.Pending());
  EXPECT_EQ(h.sc.Boot, (std::vector<uint8_t>{0xFF, 0x7B}));
  EXPECT_EQ(h.said.back(), "MACHINE RESET");

  // RESET with nothing pending still resets and says so; it changes no bank.
  h.sc.Reset();
  EXPECT_EQ(h.resets, 2);
  EXPECT_EQ(h.said, (std::vector<std::string>{"FACTORY SETTINGS", "FACTORY SETTINGS", "MACHINE RESET",
                                              "MACHINE RESET"}));
  EXPECT_EQ(h.changed, 2);

  // Without the optional callbacks both still work.
  h.sc.OnReset = nullptr;
  h.sc.Changed = nullptr;
  h.sc.Say = nullptr;
  h.dsw[1] = 0x00;
  h.sc.Click({{}, hitDefaults, 0, 0, 0});
  EXPECT_EQ(h.dsw[1], 0x7B);
  h.sc.Reset();
  EXPECT_FALSE(h.sc.Pending());
}

TEST(Screen, CloseClearsOpen) {
  Host h;
  h.sc.Open = true;
  h.sc.Move(-1);
  h.sc.Move(-1);
  h.sc.Activate();
  EXPECT_FALSE(h.sc.Open);
  EXPECT_EQ(h.sets + h.changed + h.resets, 0);
}

TEST(Screen, NoSwitchNoHit) {
  // Switch 5 is on no bit: it takes no hit index, and the next switch takes its place.
  Spec s;
  s.Banks = {{"B", "P", 0, {1, 2, 3, 4, 6, 7, 8, 0}}};
  s.Fields = {{0, 0x01, "F", {{0, "A", false}}, ""}};
  uint8_t v = 0;
  Screen sc = New(s, [&](int) { return v; }, [&](int, uint8_t nv) { v = nv; });
  const auto hits = sc.Hits();
  ASSERT_EQ(hits.size(), 7u + 1 + 3);
  EXPECT_EQ(hits[4].R.X, 12 * 6 + 7);
  EXPECT_EQ(hits[4].bit, 4);
  EXPECT_EQ(sc.At(12 * 5 + 8, 40), -1);
  EXPECT_EQ(hits[7].kind, hitField);
}

TEST(Screen, GeometryFollowsTheSheetsShape) {
  Spec s;
  Screen sc;
  sc.Spec = &s;
  s.Banks.resize(3);
  EXPECT_EQ(sc.bankY(2), 124);
  EXPECT_EQ(sc.bankBodyH(), 26);
  EXPECT_EQ(sc.resetY(), 172);
  struct Case {
    size_t fields;
    int rowH;
  } cases[] = {{0, 15}, {10, 15}, {11, 13}, {12, 12}, {13, 11}, {40, 11}};
  for (const auto& c : cases) {
    s.Fields.resize(c.fields);
    EXPECT_EQ(sc.rowH(), c.rowH) << c.fields;
  }
}

}  // namespace
}  // namespace zandik::dipui
