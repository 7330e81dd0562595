/*
 * Keeps button and touch state between updates. Event methods record transitions as they arrive.
 * Advance derives each button's duration and swaps the touches begun since the last update into
 * the list the update reads.
 */
#include "platform/input.h"

#include <algorithm>

namespace zandik::platform {

void InputState::advance(Button& b) {
  const bool held = b.isDown || b.wentDown;
  if (!held) {
    b.dur = 0;
  } else if (b.dur > 0 && !b.wentDown) {
    b.dur++;
  } else {
    b.dur = 1;
  }
  b.wentDown = false;
}

void InputState::TouchDown(TouchID id, Point p) {
  auto same = [id](const Touch& t) { return t.ID == id; };
  std::erase_if(active_, same);
  active_.push_back({id, p});
  std::erase_if(pending_, same);
  pending_.push_back({id, p});
}

void InputState::TouchMove(TouchID id, Point p) {
  for (auto* list : {&active_, &pending_}) {
    for (Touch& t : *list) {
      if (t.ID == id) t.Pos = p;
    }
  }
}

void InputState::TouchUp(TouchID id) {
  std::erase_if(active_, [id](const Touch& t) { return t.ID == id; });
}

void InputState::ReleaseAll() {
  for (Button& b : keys_) b.isDown = false;
  mouse_.isDown = false;
  active_.clear();
}

void InputState::Advance() {
  for (Button& b : keys_) advance(b);
  advance(mouse_);
  cursorNow_ = cursor_;
  // Swapped, not moved, so both lists keep their storage from update to update.
  begun_.swap(pending_);
  pending_.clear();
}

}  // namespace zandik::platform
