// The cabinet's pictures: its canvases, where the shown one goes in the window, and the
// toast over it.
//
// Three canvases (their sizes in present/geometry.h): the classic portrait picture, the
// landscape composition (with the upright score layer its side columns are cut from)
// and the DIP editor's. The shown one is uploaded to a GPU image, remade only when the
// canvas size changes, and drawn into the window at the largest whole scale that fits
// (a window smaller than the canvas gets a fractional scale), centred. A toast, a short
// message, is drawn over whichever canvas is shown for toastUpdates updates; a new one
// replaces the old.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "image/image.h"
#include "platform/platform.h"

namespace zandik::cabinet {

inline constexpr int64_t toastUpdates = 120;

// The canvas of the last draw in the window: scale, then the top-left corner.
struct placement {
  double K = 0;  // 0 before the first draw
  double X = 0, Y = 0;
};

class display {
 public:
  display();

  // The canvases to draw into.
  image::RGBA& classic() { return up_; }
  image::RGBA& scoreLayer() { return hud_; }
  image::RGBA& landscape() { return land_; }
  image::RGBA& editor() { return dip_; }

  // Shows text as the toast from now on.
  void say(std::string_view text);
  // One update of the toast's time.
  void tick();
  // Ends the toast now if it says text.
  void unsay(std::string_view text);
  const std::string& toast() const { return toast_; }
  // Updates the toast has left; 0: none.
  int64_t toastLeft() const { return toastT_; }

  // The toast over canvas, then canvas into the window, placed as above.
  void show(platform::Platform& p, image::RGBA& canvas, platform::Image& target);
  // A window position on the canvas of the last show; (-1, -1) before the first.
  platform::Point canvas(int x, int y) const;
  const placement& placed() const { return at_; }
  // The canvas of the last show, as uploaded (toast included); null before the first.
  const image::RGBA* shown() const { return shown_; }
  // The GPU image it went to.
  const platform::Image* screen() const { return screen_.get(); }

 private:
  image::RGBA up_, hud_, dip_, land_;
  std::unique_ptr<platform::Image> screen_;  // absent until the first show
  const image::RGBA* shown_ = nullptr;
  placement at_;
  std::string toast_;
  int64_t toastT_ = 0;
};

}  // namespace zandik::cabinet
