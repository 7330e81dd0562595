/*
 * Implements the toast's countdown and each show: the canvas, toast included, is uploaded to a GPU
 * image that is kept between shows, scaled, centred in the target, and its placement is stored so
 * that canvas() can map window positions back.
 */
#include "cabinet/display.h"

#include <algorithm>
#include <cmath>

#include "present/geometry.h"
#include "stats/panels.h"

namespace zandik::cabinet {

display::display()
    : up_(present::ClassicW, present::ClassicH),
      hud_(present::ClassicW, present::ClassicH),
      dip_(present::EditorW, present::EditorH),
      land_(present::LandscapeW, present::LandscapeH) {
  // Long enough for every message without growing during play.
  toast_.reserve(64);
}

void display::say(std::string_view text) {
  toast_.assign(text);
  toastT_ = toastUpdates;
}

void display::tick() {
  if (toastT_ > 0) toastT_--;
}

void display::unsay(std::string_view text) {
  if (toast_ == text) toastT_ = 0;
}

void display::show(platform::Platform& p, image::RGBA& cv, platform::Image& target) {
  if (toastT_ > 0) stats::DrawToast(cv, toast_);
  const int w = cv.Width(), h = cv.Height();
  // The GPU image is remade only when the canvas size differs from the last one, so switching
  // between views of different sizes costs a new image.
  if (!screen_ || screen_->Bounds() != platform::Size{w, h}) screen_ = p.NewImage(w, h);
  screen_->Upload(cv);
  shown_ = &cv;

  const platform::Size t = target.Bounds();
  double k = std::min(static_cast<double>(t.W) / w, static_cast<double>(t.H) / h);
  // Example: a 224x288 canvas in an 800x600 window gives min(3.57, 2.08), so k = 2 and the corner
  // (176, 12); in a 200x200 window k stays about 0.69, unrounded.
  if (k >= 1) k = std::floor(k);
  at_ = {k, (t.W - w * k) / 2, (t.H - h * k) / 2};
  target.DrawImage(*screen_, platform::Transform{k, k, at_.X, at_.Y});
}

platform::Point display::canvas(int x, int y) const {
  // K is 0 only before the first show, which also keeps the division below from being by zero.
  if (at_.K == 0) return {-1, -1};
  return {static_cast<int>((x - at_.X) / at_.K), static_cast<int>((y - at_.Y) / at_.K)};
}

}  // namespace zandik::cabinet
