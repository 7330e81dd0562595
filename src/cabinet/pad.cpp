/*
 * Folds the buttons and left stick of every standard-layout gamepad into one padInput on each
 * poll, then passes it through the tracker's step, whose padState the poll returns.
 */
#include "cabinet/pad.h"

namespace zandik::cabinet {

using platform::PadAxis;
using platform::PadButton;

padInput readPads(const platform::Platform& p) {
  padInput in;
  for (platform::PadID id : p.Gamepads()) {
    if (!p.IsStandardGamepad(id)) continue;
    in.connected = true;
    auto held = [&](PadButton b) { return p.PadButtonHeld(id, b); };
    const double x = p.PadAxisValue(id, PadAxis::LeftX);
    const double y = p.PadAxisValue(id, PadAxis::LeftY);
    // The stick counts only past stickThreshold in either direction, so a resting stick near zero
    // sets nothing; negative Y is up. Because pads are OR-ed, two pads held in opposite directions
    // set both flags.
    in.left |= held(PadButton::DpadLeft) || x < -stickThreshold;
    in.right |= held(PadButton::DpadRight) || x > stickThreshold;
    in.up |= held(PadButton::DpadUp) || y < -stickThreshold;
    in.down |= held(PadButton::DpadDown) || y > stickThreshold;
    in.bottom |= held(PadButton::BottomFace);
    in.rightFace |= held(PadButton::RightFace);
    in.sel |= held(PadButton::Select);
    in.start |= held(PadButton::Start);
    in.rightShoulder |= held(PadButton::RightShoulder);
    in.leftShoulder |= held(PadButton::LeftShoulder);
    in.leftStick |= held(PadButton::LeftStick);
    in.rightStick |= held(PadButton::RightStick);
    // The left and top face buttons share one flag.
    in.leftTop |= held(PadButton::LeftFace) || held(PadButton::TopFace);
  }
  return in;
}

// Reads fresh input on every call; what carries over between polls is up to step.
padState padTracker::poll(const platform::Platform& p) { return step(readPads(p)); }

}  // namespace zandik::cabinet
