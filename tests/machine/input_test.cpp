// The one composition of the input bytes from the logical controls, and the coin pulse.
#include "machine/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandik::machine {

// How a failing case shows the bytes.
void PrintTo(const Inputs& in, std::ostream* o) {
  *o << std::hex << "{" << int(in.In0) << ", " << int(in.In1) << ", " << int(in.In2) << "}";
}

namespace {

TEST(Compose, EachControlClearsItsBit) {
  struct Case {
    std::string name;
    Controls c;
    Inputs want;
  };
  const Case cases[] = {
      {"nothing", {}, {0xFF, 0xFF, 0xFF}},
      {"up", {.Up = true}, {0xFF, 0xFB, 0xFB}},
      {"down", {.Down = true}, {0xFF, 0xF7, 0xF7}},
      {"up and down: up wins", {.Up = true, .Down = true}, {0xFF, 0xFB, 0xFB}},
      {"up, down and fire", {.Up = true, .Down = true, .Fire = true}, {0xFF, 0xEB, 0xEB}},
      {"down and fire", {.Down = true, .Fire = true}, {0xFF, 0xE7, 0xE7}},
      {"start 1", {.Start1 = true}, {0xF7, 0xFF, 0xFF}},
      {"start 2", {.Start2 = true}, {0xEF, 0xFF, 0xFF}},
      {"service", {.Service = true}, {0xFD, 0xFF, 0xFF}},
      {"coin", {.Coin = true}, {0xFE, 0xFF, 0xFF}},
      {"everything", {true, true, true, true, true, true, true}, {0xE4, 0xEB, 0xEB}},
  };
  for (const Case& tc : cases) {
    int64_t coin = 0;
    EXPECT_EQ(Compose(tc.c, coin), tc.want) << tc.name;
  }
}

// In0 bit 0 over a run of updates, given the updates in which a coin drops.
std::vector<bool> pulse(const std::vector<bool>& drops, int64_t& coin) {
  std::vector<bool> clear;
  for (bool d : drops) clear.push_back((Compose({.Coin = d}, coin).In0 & 0x01) == 0);
  return clear;
}

TEST(Compose, ACoinIsAPulseOfFourUpdatesThatADropRestarts) {
  int64_t coin = 0;
  EXPECT_EQ(pulse({true, false, false, false, false, false}, coin),
            (std::vector<bool>{true, true, true, true, false, false}));
  EXPECT_EQ(coin, 0);
  // A drop in the third update of a pulse: six updates in a row.
  EXPECT_EQ(pulse({true, false, true, false, false, false, false}, coin),
            (std::vector<bool>{true, true, true, true, true, true, false}));
  // Held on every update, the pulse never ends.
  EXPECT_EQ(pulse({true, true, true, true, true, true}, coin), std::vector<bool>(6, true));
  EXPECT_EQ(coin, coinPulse - 1);
}

}  // namespace
}  // namespace zandik::machine
