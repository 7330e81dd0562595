/*
 * Builds the board's DIP switch sheet once, as constant data. Both coin fields share one
 * fifteen-entry table, placed in the low nibble for COIN A and moved to the high nibble for COIN
 * B. Each field then adds its own all-zero entry.
 */
#include "board/dips.h"

namespace zandik::board {

// Codes run from 0x0F down to 0x01. The all-zero code is left out because each coin field gives it
// a different meaning.
const std::vector<dipui::Setting> coinTable = {
    {0x0F, "1 COIN 1 CREDIT", false},   {0x0E, "1 COIN 2 CREDITS", false},
    {0x0D, "1 COIN 3 CREDITS", false},  {0x0C, "1 COIN 4 CREDITS", false},
    {0x0B, "1 COIN 5 CREDITS", false},  {0x0A, "1 COIN 6 CREDITS", false},
    {0x09, "1 COIN 7 CREDITS", false},  {0x08, "2 COINS 1 CREDIT", false},
    {0x07, "2 COINS 3 CREDITS", false}, {0x06, "2 COINS 5 CREDITS", false},
    {0x05, "3 COINS 1 CREDIT", false},  {0x04, "3 COINS 2 CREDITS", false},
    {0x03, "3 COINS 4 CREDITS", false}, {0x02, "4 COINS 1 CREDIT", false},
    {0x01, "4 COINS 3 CREDITS", false},
};

std::vector<dipui::Setting> shifted(const std::vector<dipui::Setting>& list) {
  std::vector<dipui::Setting> out = list;
  // Every value fits in four bits, so the shift loses nothing: for example 0x0E becomes 0xE0.
  for (dipui::Setting& s : out) s.Value = static_cast<uint8_t>(s.Value << 4);
  return out;
}

namespace {

// Coin A's all-zero code is free play; the same code for coin B is not a valid
// setting of the board, hence the warning.
std::vector<dipui::Setting> coinListA() {
  std::vector<dipui::Setting> list = coinTable;
  list.push_back({0x00, "FREE PLAY", false});
  return list;
}

std::vector<dipui::Setting> coinListB() {
  std::vector<dipui::Setting> list = shifted(coinTable);
  list.push_back({0x00, "INVALID", true});
  return list;
}

dipui::Spec makeDips() {
  constexpr std::array<int, 8> oneToOne = {1, 2, 3, 4, 5, 6, 7, 8};
  dipui::Spec s;
  s.Title = "ZANDIK DIP SWITCHES";
  // Factory bytes, traced through the fields below. 0xFF sets both coin fields to 1 COIN 1 CREDIT.
  // 0x7B gives LIVES 0x03 (3), CABINET 0x00 (UPRIGHT), BONUS LIFE 0x08 (50K AND EVERY 80K),
  // DIFFICULTY 0x70 (1) and DEMO SOUNDS 0x00 (ON).
  s.Banks = {
      {"SW1", "DSW0", 0xFF, oneToOne},
      {"SW2", "DSW1", 0x7B, oneToOne},
  };
  // Each field names a bank index and a mask. Its setting values already sit in the masked bits,
  // which is why COIN B uses the shifted table.
  s.Fields = {
      {0, 0x0F, "COIN A", coinListA(), ""},
      {0, 0xF0, "COIN B", coinListB(), ""},
      {1, 0x03, "LIVES", {{0x03, "3", false}, {0x02, "4", false}, {0x01, "5", false},
                          {0x00, "255 (CHEAT)", true}}, ""},
      {1, 0x04, "CABINET", {{0x00, "UPRIGHT", false}, {0x04, "COCKTAIL", false}}, ""},
      {1, 0x08, "BONUS LIFE", {{0x08, "50K AND EVERY 80K", false}, {0x00, "30K AND EVERY 70K", false}}, ""},
      {1, 0x70, "DIFFICULTY", {{0x70, "1 (EASIEST)", false}, {0x60, "2", false}, {0x50, "3", false},
                               {0x40, "4", false}, {0x30, "5", false}, {0x20, "6", false},
                               {0x10, "7", false}, {0x00, "8 (HARDEST)", false}}, ""},
      {1, 0x80, "DEMO SOUNDS", {{0x00, "ON", false}, {0x80, "OFF", false}}, ""},
  };
  s.Notes = {
      "SETTINGS FROM THE ZANDIK DIP CHART. SAVED WITH YOUR SETTINGS.",
      "F3 OR RIGHT STICK CLICK RESETS ANY TIME.",
  };
  return s;
}

}  // namespace

// Defined after coinTable in this file, so it is built from the finished table.
const dipui::Spec Dips = makeDips();

}  // namespace zandik::board
