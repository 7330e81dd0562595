// The latency probe: how many updates pass between a control's press and the first
// change it makes to what the player sees and hears.
//
// A lead-in script plays the game to a point. From there two branches run on the
// same machine state: one presses the control in the update at the point and holds
// it (a coin is a tap, which drops one coin), the other presses nothing. The latency
// is the number of updates from the press to the first update whose shown canvas
// differs between them, and likewise for the update's samples: 0 means the update the
// control is pressed in. Each branch is a whole cabinet on the scripted platform, so
// the figures include everything the cabinet does between a key and the picture.
//
// The board's floor takes the machine at the same point and sets its input bytes
// directly at the start of each frame, before the main processor can read them, then
// draws the same view from the board: what no front end can improve on without
// looking ahead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "script.h"

namespace zandik::runner {

// Updates after the press that a branch runs; a control with no effect within them
// has none (-1).
inline constexpr int latencyWindow = 60;

struct LatencyOptions {
  std::vector<std::filesystem::path> Zips;
  bool Classic = false, Plus = false;
  int RunAhead = 0;
  // Every control at this one point; unset: the built-in lead-ins (below).
  std::optional<Script> LeadIn;
  std::optional<int64_t> Point;
};

struct LatencyRow {
  std::string Control;  // fire, up, down, coin, start
  int64_t At = 0;       // the update of the press
  int Picture = -1, Sound = -1;            // the cabinet
  int FloorPicture = -1, FloorSound = -1;  // the board at the start of a frame
};

struct LatencyResult {
  std::string Error;  // the cabinet did not start
  std::vector<LatencyRow> Rows;
};

// Without a lead-in of the caller's: fire, up, down and coin are pressed at update 400
// of a game begun with a coin at update 60 and a start at 120; start is pressed at
// update 200 after a coin at 60, with a credit and no game.
LatencyResult MeasureLatency(const LatencyOptions& o);

// The table, with a heading that says what was measured.
std::string FormatLatency(const LatencyOptions& o, const LatencyResult& r);

}  // namespace zandik::runner
