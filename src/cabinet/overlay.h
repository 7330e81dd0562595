// The help overlay: every action with its keys and gamepad buttons, as bound now,
// over a darkened picture, in the 3 x 5 font at scale 1. It fits the smallest canvas
// the cabinet shows (the editor's 384 x 216 by height, the portrait 224 x 256 by
// width) and keeps clear of the toast line.
#pragma once

#include <string>
#include <vector>

#include "cabinet/controls.h"
#include "image/image.h"

namespace zandik::cabinet {

struct helpRow {
  std::string label, keys, pad;
};

// The rows the overlay lists, in its order.
std::vector<helpRow> helpRows(const controls& c);

void drawHelp(image::RGBA& canvas, const controls& c);

}  // namespace zandik::cabinet
