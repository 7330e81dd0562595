/*
 * Turns script commands into calls on the scripted platform, plugging gamepad 0 in before its
 * first use. Pad taps are held until AfterUpdate, so Apply comes before the update and AfterUpdate
 * after it.
 */
#include "drive.h"

namespace zandik::runner {

void Driver::Apply(const Command& cmd) {
  using V = Command::Verb;
  switch (cmd.What) {
    case V::Key: p_.Tap(cmd.K); break;
    case V::Down: p_.KeyDown(cmd.K); break;
    case V::Up: p_.KeyUp(cmd.K); break;
    // The button is remembered so that AfterUpdate releases it after this one update.
    case V::Pad: plug(), p_.SetPadButton(0, cmd.B, true), tapped_.push_back(cmd.B); break;
    case V::PadDown: plug(), p_.SetPadButton(0, cmd.B, true); break;
    case V::PadUp: plug(), p_.SetPadButton(0, cmd.B, false); break;
    case V::Axis: plug(), p_.SetPadAxis(0, cmd.A, cmd.Value); break;
    case V::Pointer: p_.MoveCursor(cmd.X, cmd.Y); break;
    case V::Click: p_.MouseDown(), p_.MouseUp(); break;
    case V::MouseDown: p_.MouseDown(); break;
    case V::MouseUp: p_.MouseUp(); break;
    // Each touch gets a new ID, starting at 1, and is lifted in the same update.
    case V::Touch: p_.TouchDown(++touchID_, cmd.X, cmd.Y), p_.TouchUp(touchID_); break;
    case V::Shot: break;
  }
}

void Driver::AfterUpdate() {
  for (platform::PadButton b : tapped_) p_.SetPadButton(0, b, false);
  tapped_.clear();
}

void Driver::plug() {
  if (!plugged_) p_.ConnectPad(0, true);
  plugged_ = true;
}

}  // namespace zandik::runner
