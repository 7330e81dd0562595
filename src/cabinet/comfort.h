// The player's comforts around the cabinet: pause and frame advance, fast-forward,
// screenshots and the help overlay.
//
// Pause stops the machine (no frame, no samples, no statistics) while the rest of
// the cabinet goes on: the editor, the view switch, the toasts. The sound is not cut
// off mid-wave: the update that pauses writes a short ramp from the last value
// played down to silence, and the first frame after the pause rises from silence the
// same way. Frame advance, while paused, runs exactly one frame, silently.
//
// Fast-forward runs up to ffMaxFrames frames in one update, as many as fit ffBudget
// by the cost of the frames before, so the loop keeps its 60 updates a second on a
// slow machine. The picture is the newest frame; the sound of all of them is averaged
// down to one update's worth (the pitch rises, the latency does not), so the ring
// fills no faster than in normal play.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "cabinet/controls.h"
#include "cabinet/display.h"
#include "cabinet/keys.h"
#include "cabinet/overlay.h"
#include "cabinet/ring.h"
#include "image/image.h"
#include "machine/machine.h"

namespace zandik::cabinet {

inline constexpr int ffMaxFrames = 8;
inline constexpr int64_t ffBudgetNs = 10'000'000;  // of an update's 16.7 ms; the rest is the draw's
inline constexpr int fadeMs = 5;                   // pause's ramp to and from silence

// Steady-clock nanoseconds.
int64_t steadyNow();

class comforts {
 public:
  // For sound at rate values a second, fast-forward timed by clock, the help listing
  // the bindings ctl.
  comforts(int rate, std::function<int64_t()> clock, const controls& ctl);

  // This update's comfort controls: Escape closes the help (and is used up), the help
  // key, pause (key, or the pad's button going down), frame advance, fast-forward held,
  // the screenshot key.
  void input(keys& k, const padExtra& pads, display& d);
  bool paused() const { return paused_; }
  // A paused update that runs one frame.
  bool advancing() const { return advance_; }
  // Fast-forward is held in this update (not while paused).
  bool fast() const { return fast_; }
  bool helpShown() const { return help_; }
  bool shotDue() const { return shot_; }
  // Frames the last update ran.
  int frames() const { return frames_; }

  // The frames of one update (none while paused) with their sound into r; samples
  // holds what went to r.
  void run(machine::Machine& m, ring& r, std::vector<float>& samples, display& d);
  // An update spent going back: silence for it, and the sound fades in again after.
  void silence(ring& r, std::vector<float>& samples);
  // Over a filled canvas, before the toast: the screenshot, when one is due, of the
  // canvas as the game draws it (into folder dir; none without one), then the help.
  void screenshot(const image::RGBA& canvas, const std::filesystem::path& dir, display& d);
  void drawHelp(image::RGBA& canvas) {
    if (help_) cabinet::drawHelp(canvas, page_);
  }

 private:
  void setPaused(bool on, display& d);
  void write(ring& r, std::vector<float>& samples);

  int rate_;
  std::function<int64_t()> clock_;
  helpPage page_;  // the help overlay's text for the bindings
  bool paused_ = false;
  bool advance_ = false;
  bool fast_ = false;     // fast-forward held in this update
  bool help_ = false;
  bool shot_ = false;     // a screenshot is due at the next draw
  bool silent_ = false;   // a pause has ramped the sound down
  bool fadeIn_ = false;   // the next sound written rises from silence
  float lastL_ = 0, lastR_ = 0;  // the last values given to the ring
  bool prevPadPause_ = false, prevPadFast_ = false;
  int frames_ = 0;
  int64_t frameNs_ = 0;       // the cost of the last fast-forward frame
  std::vector<float> ffBuf_;  // fast-forward's samples before averaging, made once
};

}  // namespace zandik::cabinet
