// Per-update input snapshots built from device events.
//
// Events (key and button transitions, touches, pointer motion) arrive at any
// time between updates; `Advance`, called once at the start of every update,
// turns what happened since the previous update into that update's view.
// A key counts as held for an update when it is down at that moment or went
// down at some point since the previous update, so a tap shorter than one
// update still lasts exactly one update. A key released and pressed again
// between two updates starts a new press at duration 1.
#pragma once

#include <array>
#include <vector>

#include "platform/platform.h"

namespace zandik::platform {

class InputState {
 public:
  void KeyDown(Key k) { down(keys_[idx(k)]); }
  void KeyUp(Key k) { up(keys_[idx(k)]); }
  void MouseDown() { down(mouse_); }
  void MouseUp() { up(mouse_); }
  void MoveCursor(Point p) { cursor_ = p; }
  void TouchDown(TouchID id, Point p);
  void TouchMove(TouchID id, Point p);
  void TouchUp(TouchID id);
  // Everything is let go, as when the window loses the keyboard focus.
  void ReleaseAll();

  void Advance();

  bool KeyHeld(Key k) const { return keys_[idx(k)].dur > 0; }
  int KeyDuration(Key k) const { return keys_[idx(k)].dur; }
  int MouseDuration() const { return mouse_.dur; }
  Point Cursor() const { return cursorNow_; }
  const std::vector<Touch>& TouchesBegun() const { return begun_; }

 private:
  struct Button {
    bool isDown = false;
    bool wentDown = false;  // since the previous Advance
    int dur = 0;
  };
  static size_t idx(Key k) { return static_cast<size_t>(k); }
  static void down(Button& b) {
    if (!b.isDown) b.wentDown = true;
    b.isDown = true;
  }
  static void up(Button& b) { b.isDown = false; }
  static void advance(Button& b);

  std::array<Button, keyCount> keys_{};
  Button mouse_;
  Point cursor_, cursorNow_;
  std::vector<Touch> active_;   // touches down now, latest positions
  std::vector<Touch> pending_;  // begun since the previous Advance, latest positions
  std::vector<Touch> begun_;    // the current update's
};

}  // namespace zandik::platform
