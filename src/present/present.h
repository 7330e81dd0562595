// present: what every front end shows and plays of a board frame.
//
// The desktop program, the headless runner and the libretro core all turn the board's
// state into the same pictures and the same sound through this module, so one input
// gives one output whichever front end runs it. There is one way to draw: upright,
// straight into the canvas that is shown (Board::RenderUpright); no front end makes
// the board's sideways frame or turns a picture.
//   - Classic: the classic portrait picture, ClassicW x ClassicH;
//   - Landscape: the landscape canvas, LandscapeW x LandscapeH: the upright picture's
//     middle rows between the score columns (columns.h), with the statistics panels
//     in them when asked for;
//   - PCM16: the board's samples (floats within -1 ... 1) as signed 16-bit values,
//     full scale being +-30000 rather than 32767.
// geometry.h holds every canvas size and place, the DIP button's rectangle included.
// Controls drawn over a canvas (the DIP button, toasts, help) belong to the front end
// that has them.
//
// Nothing here allocates; the canvases are the caller's, made once at their sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "board/board.h"
#include "board/gfx.h"
#include "image/image.h"
#include "present/geometry.h"
#include "stats/stats.h"

namespace zandik::present {

// Full-scale board output in 16-bit samples.
inline constexpr float SampleScale = 30000.0f;

// The upright classic picture into up (ClassicW x ClassicH).
void Classic(const board::Board& b, const board::Gfx& gfx, image::RGBA& up);

// The landscape canvas into land (LandscapeW x LandscapeH): the picture drawn upright
// straight into its place, the score pieces cut from hud (ClassicW x ClassicH, a
// working picture of which only the rows outside the middle are drawn, without
// sprites). With a tracker the statistics panels are drawn into the side columns.
void Landscape(const board::Board& b, const board::Gfx& gfx, image::RGBA& hud, image::RGBA& land,
               const stats::Tracker* panels);

// One board value as a 16-bit sample: scaled by SampleScale in single precision and
// truncated toward zero. Values the board never produces (beyond +-1, not a number)
// are kept within 16 bits instead of wrapping.
inline int16_t PCM16(float v) {
  float x = v * SampleScale;
  if (x != x) x = 0;
  x = std::clamp(x, -32768.0f, 32767.0f);
  return static_cast<int16_t>(static_cast<int32_t>(x));
}

// A whole buffer of values; out must hold as many as in.
void PCM16(std::span<const float> in, std::span<int16_t> out);

}  // namespace zandik::present
