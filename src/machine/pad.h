// Gamepad logic: combinations, hold times and rising edges.
//
// Any number of standard-layout gamepads act as one: each front end reads its pads
// (the desktop cabinet through its bindings, the libretro core from the RetroPads) and
// ORs their buttons and directions into one padInput before anything else, so Select
// on one pad combines with Start on another. Select does two jobs. A short press
// (released within 39 updates) inserts a coin on its release; held together with
// Start for 60 updates it quits. Once Select has been part of the combination its
// release inserts nothing and Start alone does not count as start 1 until Select is
// let go. The shoulder buttons and stick presses act once, on the update they go down.
//
// The tracker decides later updates (a coin on a release, the quit hold), so it is
// part of the machine's whole state; its fields are listed for the state file below.
#pragma once

#include <cstdint>

namespace zandik::machine {

// Directions from the left stick count beyond this deflection, strictly.
inline constexpr double stickThreshold = 0.5;
// A Select press shorter than this many updates is a coin.
inline constexpr int64_t coinPressMax = 40;
// Select + Start held together this many updates quits.
inline constexpr int64_t quitHold = 60;

// The result of one poll.
struct padState {
  bool left = false;
  bool right = false;
  bool up = false;
  bool down = false;
  bool fire = false;
  bool confirm = false;
  bool cancel = false;
  bool start1 = false;
  bool start2 = false;
  bool insertCoin = false;
  bool toggleView = false;
  bool togglePlus = false;
  bool openDips = false;
  bool reset = false;
  bool quit = false;
  friend bool operator==(const padState&, const padState&) = default;
};

// What all connected standard-layout pads together hold in one update.
struct padInput {
  bool left = false, right = false, up = false, down = false;
  bool bottom = false;     // bottom face button
  bool rightFace = false;  // right face button
  bool sel = false;        // Select (back)
  bool start = false;
  bool rightShoulder = false;
  bool leftShoulder = false;
  bool leftStick = false;   // left stick press
  bool rightStick = false;  // right stick press
  bool leftTop = false;     // left or top face button
  bool connected = false;   // at least one standard-layout pad took part
};

// Gamepad state from one update to the next; all zero at start.
struct padTracker {
  int64_t selHeld = 0;
  bool selUsed = false;
  int64_t bothHeld = 0;
  bool prevSel = false;
  bool prevView = false;
  bool prevLB = false;
  bool prevRS = false;
  bool prevLS = false;
  bool connected = false;

  // One update's flags from the combined pads; advances the tracker. Called once per
  // update, whatever else the update does.
  padState step(const padInput& in);

  // The Select/Start combination, the Select hold and the edges of the shoulder
  // buttons and stick presses, written into st.
  void buttons(padState& st, bool sel, bool start, bool rb, bool lb, bool rs, bool ls);

  friend bool operator==(const padTracker&, const padTracker&) = default;
};

// A Select hold no player reaches: 2^50 updates at sixty a second take over half a
// million years. It keeps the counters far from the 64-bit limit they count toward.
inline constexpr int64_t maxHold = int64_t{1} << 50;

// The tracker's state as fixed-width fields (state/bytes.h), in declaration order.
// Reading checks what updates can leave: both counters count up from zero, one a held
// update, and the combination's count never passes the Select hold it is part of. The
// Select hold counts while Select is down and drops to zero on its release, so it is
// above zero exactly when Select was down on the last update; the combination marks
// Select as used, and the mark lasts only until that release.
template <class S>
void Serialize(S& s, padTracker& p) {
  s.i64(p.selHeld);
  s.check(p.selHeld >= 0 && p.selHeld <= maxHold, "pad: Select hold out of range");
  s.flag(p.selUsed);
  s.i64(p.bothHeld);
  s.check(p.bothHeld >= 0 && p.bothHeld <= p.selHeld, "pad: Select + Start hold out of range");
  s.flag(p.prevSel);
  s.check((p.selHeld > 0) == p.prevSel, "pad: Select hold and Select disagree");
  s.check(p.prevSel || !p.selUsed, "pad: Select marked as used while up");
  s.check(p.selUsed || p.bothHeld == 0, "pad: Select + Start held without Select marked as used");
  s.flag(p.prevView);
  s.flag(p.prevLB);
  s.flag(p.prevRS);
  s.flag(p.prevLS);
  s.flag(p.connected);
}

}  // namespace zandik::machine
