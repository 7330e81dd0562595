// The player's comforts around the cabinet: pause and frame advance, fast-forward,
// screenshots, the help overlay and the key bindings they all go through.
//
// Pause stops the board (no frame, no samples, no statistics) while the rest of
// the cabinet goes on: the editor, the view switch, the toasts. The sound is not cut
// off mid-wave: the update that pauses writes a short ramp from the last value
// played down to silence, and the first frame after the pause rises from silence the
// same way. Frame advance, while paused, runs exactly one board frame, silently.
//
// Fast-forward runs up to ffMaxFrames board frames in one update, as many as fit
// ffBudget by the cost of the frames before, so the loop keeps its 60 updates a
// second on a slow machine. The picture is the newest frame; the sound of all of
// them is averaged down to one update's worth (the pitch rises, the latency does
// not), so the ring fills no faster than in normal play.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "cabinet/controls.h"
#include "cabinet/overlay.h"
#include "platform/platform.h"

namespace zandik::cabinet {

inline constexpr int ffMaxFrames = 8;
inline constexpr int64_t ffBudgetNs = 10'000'000;  // of an update's 16.7 ms; the rest is the draw's
inline constexpr int fadeMs = 5;                   // pause's ramp to and from silence

// Steady-clock nanoseconds.
int64_t steadyNow();

struct comfort {
  controls ctl = controls::builtIn();
  helpPage page = makeHelp(ctl);  // the help overlay's text for ctl
  bool paused = false;
  bool advance = false;  // a paused update that runs one frame
  bool fast = false;     // fast-forward held in this update
  bool help = false;     // the help overlay is shown
  bool shot = false;     // a screenshot is due at the next draw
  bool silent = false;   // a pause has ramped the sound down
  bool fadeIn = false;   // the next sound written rises from silence
  float lastL = 0, lastR = 0;  // the last values given to the ring
  platform::Key eaten = platform::Key::Count;  // a press already used in this update
  bool prevPadPause = false, prevPadFast = false;
  int rate = 0;              // the audio context's sample rate
  int frames = 0;            // board frames in the last update
  int64_t frameNs = 0;       // the cost of the last fast-forward frame
  std::function<int64_t()> clock = steadyNow;
  std::vector<float> ffBuf;  // fast-forward's samples before averaging, made once
};

}  // namespace zandik::cabinet
