/*
 * Turns one update's combined pad buttons into padState flags. step copies directions and face
 * buttons straight across and passes Select, Start, shoulders and stick presses to buttons, which
 * keeps counters and previous-press flags across calls.
 */
#include "machine/pad.h"

namespace zandik::machine {

padState padTracker::step(const padInput& in) {
  connected = in.connected;
  padState st;
  st.left = in.left;
  st.right = in.right;
  st.up = in.up;
  st.down = in.down;
  st.confirm = in.bottom;
  st.cancel = in.rightFace;
  st.fire = in.bottom || in.rightFace;
  st.start2 = in.leftTop;
  buttons(st, in.sel, in.start, in.rightShoulder, in.leftShoulder, in.rightStick, in.leftStick);
  return st;
}

void padTracker::buttons(padState& st, bool sel, bool start, bool rb, bool lb, bool rs, bool ls) {
  if (sel && start) {
    bothHeld++;
    selUsed = true;
    // Quit is set only on the update the count reaches quitHold, not on the updates after it.
    st.quit = bothHeld == quitHold;
  } else {
    bothHeld = 0;
    st.quit = false;
  }
  // Start after a combination waits for Select to be let go, so releasing the pair
  // does not start a game.
  st.start1 = start && !sel && !selUsed;
  if (sel) selHeld++;
  st.insertCoin = false;
  if (!sel && prevSel) {
    // Holding Select for 39 updates inserts a coin on release, but holding it for 40 does not.
    st.insertCoin = !selUsed && selHeld < coinPressMax;
    selHeld = 0;
    selUsed = false;
  }
  prevSel = sel;
  // This overrides the start2 that step set while Select and Start are both held.
  if (sel && start) st.start2 = false;
  st.toggleView = rb && !prevView;
  prevView = rb;
  st.togglePlus = lb && !prevLB;
  prevLB = lb;
  st.openDips = ls && !prevLS;
  prevLS = ls;
  st.reset = rs && !prevRS;
  prevRS = rs;
}

}  // namespace zandik::machine
