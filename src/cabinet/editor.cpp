/*
 * Wires a dipui::Screen to the board's two DIP bytes and feeds it the cabinet's inputs each
 * update. Pad navigation acts only on rising edges, which need the previous update's pad state,
 * kept in prevNav_ by seen(). show() records that state when opening, update() after each pass,
 * and button() opens from the landscape view.
 */
#include "cabinet/editor.h"

#include "board/dips.h"

namespace zandik::cabinet {
using platform::Key;

// Both lambdas hold b by reference, so the board must outlive the editor; bank 0 is DSW0 and any
// other bank is DSW1.
editor::editor(board::Board& b, std::function<void()> reset, std::function<void()> changed,
               std::function<void(const std::string&)> say)
    : s_(dipui::New(
          board::Dips, [&b](int bank) { return bank == 0 ? b.DSW0 : b.DSW1; },
          [&b](int bank, uint8_t v) { (bank == 0 ? b.DSW0 : b.DSW1) = v; })) {
  s_.OnReset = std::move(reset);
  s_.Changed = std::move(changed);
  s_.Say = std::move(say);
}

void editor::show(bool focusFirst, const machine::padState& ps) {
  s_.Open = true;
  s_.Focus = focusFirst ? 0 : -1;
  seen(ps);
}

void editor::button(platform::Point at, bool inGame, bool idle, bool clicked) {
  // Between games only; idle unlights the button, but a click still opens it.
  const bool over = dipui::In(present::DipButton, at.X, at.Y) && !inGame;
  lit_ = over && !idle;
  if (over && clicked) {
    s_.Open = true;
    s_.Focus = -1;
  }
}

void editor::update(const keys& k, const machine::padState& ps, const platform::Platform& p, const display& d) {
  // Returning here skips every other input of this update, and prevNav_ is not refreshed, which is
  // why show() calls seen() again.
  if (k.pressed(Key::Escape) || k.pressed(Key::Tab) || k.pressed(act::Dips) || ps.openDips || ps.cancel) {
    s_.Open = false;
    return;
  }
  const platform::Point cur = p.CursorPosition();
  const platform::Point c = d.canvas(cur.X, cur.Y);
  // Compared in window coordinates, so a resting pointer never calls Hover again, even after the
  // canvas moves.
  if (cur.X != mx_ || cur.Y != my_) {
    mx_ = cur.X;
    my_ = cur.Y;
    s_.Hover(c.X, c.Y);
  }
  if (p.MouseDuration() == 1) s_.ClickAt(c.X, c.Y);
  for (const platform::Touch& t : p.TouchesBegun()) {
    const platform::Point tc = d.canvas(t.Pos.X, t.Pos.Y);
    s_.ClickAt(tc.X, tc.Y);
  }

  // The indices follow prevNav_: left 0, right 1, up 2, down 3, confirm 4. A direction held over
  // two updates moves once.
  auto rose = [this](bool now, size_t i) { return now && !prevNav_[i]; };
  // Left or up wins when both ways are pressed in one update, so there is at most one step per
  // update.
  if (k.pressed(Key::Left) || k.pressed(Key::Up) || rose(ps.left, 0) || rose(ps.up, 2)) {
    s_.Move(-1);
  } else if (k.pressed(Key::Right) || k.pressed(Key::Down) || rose(ps.right, 1) || rose(ps.down, 3)) {
    s_.Move(+1);
  }
  if (k.pressed(Key::Enter) || k.pressed(Key::Space) || rose(ps.confirm, 4)) s_.Activate();
  seen(ps);
}

void editor::draw(image::RGBA& canvas, int64_t frames) {
  s_.Frames = frames;
  s_.Draw(canvas);
}

}  // namespace zandik::cabinet
