/*
 * Draws the front ends' canvases through Board::RenderUpright. Landscape fills hud's score rows
 * before Columns cuts pieces from them, then draws the panels last, over the columns.
 */
#include "present/present.h"

#include <cassert>

#include "present/columns.h"
#include "stats/panels.h"

namespace zandik::present {

void Classic(const board::Board& b, const board::Gfx& gfx, image::RGBA& up) {
  b.RenderUpright(gfx, up, 0, 0, 0, ClassicH, true);
}

void Landscape(const board::Board& b, const board::Gfx& gfx, image::RGBA& hud, image::RGBA& land,
               const stats::Tracker* panels) {
  b.RenderUpright(gfx, land, PictureX, 0, PictureTop, PictureBottom, true);
  b.RenderUpright(gfx, hud, 0, 0, 0, PictureTop, false);
  // The bottom score rows are drawn at their own place, row 240 onward, where the pieces read rows
  // 248 to 255.
  b.RenderUpright(gfx, hud, 0, PictureBottom, PictureBottom, ClassicH, false);
  Columns(land, hud);
  if (panels != nullptr) stats::DrawPanels(land, *panels);
}

void PCM16(std::span<const float> in, std::span<int16_t> out) {
  assert(out.size() >= in.size());
  for (size_t i = 0; i < in.size(); i++) out[i] = PCM16(in[i]);
}

}  // namespace zandik::present
