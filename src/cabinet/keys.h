// The keys and pads as the cabinet's actions see them, through the bindings.
//
// "Just pressed" is a press duration of exactly one update; "held" is down now. A key
// that one step of the update has used (Escape closing the help) is eaten: no later
// step of the same update sees its press.
#pragma once

#include "cabinet/controls.h"
#include "machine/pad.h"
#include "platform/platform.h"

namespace zandik::cabinet {

class keys {
 public:
  keys(const platform::Platform& p, controls c) : p_(p), c_(c) {}

  bool pressed(platform::Key k) const { return k != eaten_ && p_.KeyDuration(k) == 1; }
  bool pressed(act a) const;
  bool held(act a) const { return cabinet::held(p_, c_.of(a)); }
  // Every standard-layout pad through the pad roles; the roles beyond the pad logic's
  // come back in extra.
  machine::padInput pads(padExtra& extra) const { return readPads(p_, c_, extra); }

  // A new update: nothing eaten yet.
  void fresh() { eaten_ = platform::Key::Count; }
  void eat(platform::Key k) { eaten_ = k; }
  const controls& bindings() const { return c_; }

 private:
  const platform::Platform& p_;
  controls c_;
  platform::Key eaten_ = platform::Key::Count;
};

inline bool keys::pressed(act a) const {
  const keyList& l = c_.of(a);
  for (size_t i = 0; i < l.n; i++) {
    if (pressed(l.k[i])) return true;
  }
  return false;
}

}  // namespace zandik::cabinet
