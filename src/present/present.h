// What every front end shows and plays of a board frame.
//
// The desktop program, the headless runner and the libretro core all turn the board's
// state into the same pictures and the same sound through this module, so one input
// gives one output whichever front end runs it:
//   - the classic portrait picture: the 256 x 224 render turned upright, 224 x 256;
//   - the landscape canvas, 398 x 224: the upright picture's middle rows between the
//     score columns, with the statistics panels in them when asked for;
//   - the board's samples (floats within -1 ... 1) as signed 16-bit values, full scale
//     being +-30000 rather than 32767.
// Controls drawn over a canvas (the DIP button, toasts) belong to the front end that
// has them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "board/board.h"
#include "board/gfx.h"
#include "image/image.h"
#include "stats/stats.h"

namespace zandik::present {

// The canvases' sizes: the classic portrait picture and the landscape composition.
inline constexpr int ClassicW = 224, ClassicH = 256;
inline constexpr int LandscapeW = 398, LandscapeH = 224;

// Full-scale board output in 16-bit samples.
inline constexpr float SampleScale = 30000.0f;

// The upright classic picture into up (224 x 256): the board's render turned upright.
void Classic(const board::Board& b, const board::Gfx& gfx, image::RGBA& up);

// The landscape canvas into land (398 x 224): the picture drawn upright straight into
// its place, the score pieces cut from hud (224 x 256), of which only the rows outside
// the picture are drawn (without sprites). With a tracker the statistics panels are
// drawn into the side columns.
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
