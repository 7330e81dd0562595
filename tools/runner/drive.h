// A script's commands played into the scripted platform, as a player's hands would.
#pragma once

#include <vector>

#include "platform/fake.h"
#include "script.h"

namespace zandik::runner {

class Driver {
 public:
  explicit Driver(platform::FakePlatform& p) : p_(p) {}

  // Keys, gamepad 0 (plugged in on its first use), the pointer and touches. A shot
  // is the caller's business.
  void Apply(const Command& cmd);
  // After each update: a gamepad is polled, not evented, so a tapped button is held
  // for exactly one update.
  void AfterUpdate();

 private:
  void plug();

  platform::FakePlatform& p_;
  bool plugged_ = false;
  platform::TouchID touchID_ = 0;
  std::vector<platform::PadButton> tapped_;
};

}  // namespace zandik::runner
