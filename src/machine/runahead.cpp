// Run-ahead: frames beyond the committed one, run for their picture and taken back.
//
// Nothing but the board changes in a looked-ahead frame: the coin pulse runs on in a
// copy, the tracker is kept out as for any frame that does not count, and movies and
// the rewind history never see these frames.
#include "machine/runahead.h"

#include <algorithm>

#include "board/state.h"
#include "board/video.h"
#include "machine/machine.h"

namespace zandik::machine {

boardSnapshot::boardSnapshot() { bytes_.reserve(board::StateSize()); }

bool boardSnapshot::Take(const board::Board& b) {
  bytes_.clear();
  return board::SaveState(b, bytes_).empty();
}

void boardSnapshot::Put(board::Board& b) const {
  // Written by a board of this process a moment ago, so it reads back.
  (void)board::LoadTrusted(b, bytes_);
}

void Machine::SetRunAhead(int frames) {
  ahead_ = std::clamp(frames, 0, maxRunAhead);
  if (ahead_ == 0 || shown_) return;
  // Made the first time run-ahead is on, so that no look ahead allocates.
  shown_ = std::make_unique<board::Board>(b_->ROM);
  snap_ = std::make_unique<boardSnapshot>();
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
  if (!snap_->Take(b)) return;
  int64_t coin = coin_;
  counting_ = false;
  for (int i = 0; i < ahead_; ++i) lookFrame(coin);
  counting_ = true;
  board::CopyPicture(b, *shown_);
  snap_->Put(b);
  shownAhead_ = ahead_;
}

}  // namespace zandik::machine
