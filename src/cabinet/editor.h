// The DIP switch editor in the cabinet: opening and closing it, and every input it
// takes while open.
//
// The editor itself (dipui::Screen) edits the board's two DIP bytes; here it gets the
// cabinet's controls. Open, it takes the arrow keys, Enter and Space, the pointer (only
// a moving pointer takes the focus, so a mouse resting over the editor does not fight
// the keyboard), clicks and touches, and the gamepad's directions and bottom face
// button on their rising edges; Escape, Tab, the editor key, the left stick press and
// the right face button close it. In the landscape view its DIP SWITCHES button opens
// it between games.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "board/board.h"
#include "cabinet/display.h"
#include "cabinet/keys.h"
#include "dipui/dipui.h"
#include "image/image.h"
#include "machine/pad.h"
#include "platform/platform.h"
#include "present/geometry.h"

namespace zandik::cabinet {

class editor {
 public:
  // The editor over b's DIP bytes. reset is the machine reset; changed is called after
  // every switch change; say shows a toast.
  editor(board::Board& b, std::function<void()> reset, std::function<void()> changed,
         std::function<void(const std::string&)> say);

  bool open() const { return s_.Open; }
  const dipui::Screen& screen() const { return s_; }
  // The DIP button is lit (the pointer rests on it between games).
  bool buttonLit() const { return lit_; }

  // Opens the editor; focusFirst puts the focus on its first region. The pad's
  // directions and bottom button held now are not new presses for it.
  void show(bool focusFirst, const machine::padState& ps);
  // One update with the editor open.
  void update(const keys& k, const machine::padState& ps, const platform::Platform& p, const display& d);
  // The landscape view's button for one update, with the pointer at canvas point at:
  // lit while the pointer rests there (not idle) between games; a click opens the editor.
  void button(platform::Point at, bool inGame, bool idle, bool clicked);
  // No button in this view.
  void noButton() { lit_ = false; }
  // The machine reset with the editor's snapshot retaken and its toast.
  void reset() { s_.Reset(); }

  void draw(image::RGBA& canvas, int64_t frames);
  void drawButton(image::RGBA& land, bool inGame) const { s_.DrawButton(land, present::DipButton, lit_, inGame); }

 private:
  void seen(const machine::padState& ps) { prevNav_ = {ps.left, ps.right, ps.up, ps.down, ps.confirm}; }

  dipui::Screen s_;
  std::array<bool, 5> prevNav_{};  // left, right, up, down, confirm at the last update
  int mx_ = 0, my_ = 0;            // the last pointer position handled
  bool lit_ = false;
};

}  // namespace zandik::cabinet
