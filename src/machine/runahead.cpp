// Run-ahead: frames beyond the committed one, run for their picture and taken back.
//
// The snapshot is the board's state section in memory (about 22 KB, most of it the
// fixed slot for undrained samples, which is empty between frames). Nothing but the
// board changes in a looked-ahead frame: the coin pulse runs on in a copy, the
// tracker is kept out as for any frame that does not count, and movies and the
// rewind history never see these frames.
#include <algorithm>

#include "board/state.h"
#include "board/video.h"
#include "machine/machine.h"

namespace zandik::machine {

void Machine::SetRunAhead(int frames) {
  ahead_ = std::clamp(frames, 0, maxRunAhead);
  if (ahead_ == 0 || shown_) return;
  // Made the first time run-ahead is on, so that no look ahead allocates.
  shown_ = std::make_unique<board::Board>(b_->ROM);
  snap_.reserve(board::StateSize());
  aheadSamples_.reserve(board::maxUndrained);
}

void Machine::lookFrame(int64_t& coin) {
  board::Board& b = *b_;
  // The bytes of a movie's frame, or of released controls, stay as the committed
  // frame had them.
  if (!released_ && !playing_) {
    const Inputs in = Compose(held_, coin);
    b.In0 = in.In0;
    b.In1 = in.In1;
    b.In2 = in.In2;
  }
  b.RunFrame();
  b.DrainSamples(aheadSamples_);
}

void Machine::LookAhead() {
  if (ahead_ == 0) return;
  board::Board& b = *b_;
  snap_.clear();
  if (!board::SaveState(b, snap_).empty()) return;
  int64_t coin = coin_;
  counting_ = false;
  for (int i = 0; i < ahead_; ++i) lookFrame(coin);
  counting_ = true;
  board::CopyPicture(b, *shown_);
  // Written by this board a moment ago, so it reads back.
  board::LoadTrusted(b, snap_);
  shownAhead_ = ahead_;
}

}  // namespace zandik::machine
