// The board's DIP switch sheet: two banks of eight switches feeding the inputs
// DSW0 (SW1: the coin settings) and DSW1 (SW2: lives, cabinet, bonus life,
// difficulty, demo sounds), both wired one to one (bit b is switch b + 1). The
// factory values equal the board's power-on DIP bytes. Plain data, complete before
// main runs and never changed; the editor describes the bytes with it.
#pragma once

#include <vector>

#include "dipui/dipui.h"

namespace zandik::board {

// The fifteen coin settings shared by both coin fields, as COIN A values (bits 0-3).
extern const std::vector<dipui::Setting> coinTable;

// A copy of list with every value moved up four bits (to the COIN B place).
std::vector<dipui::Setting> shifted(const std::vector<dipui::Setting>& list);

// The sheet the cabinet hands to the DIP editor.
extern const dipui::Spec Dips;

}  // namespace zandik::board
