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

// The overlay's text, made once for a binding table; a draw then allocates nothing
// unless the canvas width changed since the last one.
struct helpPage {
  std::vector<helpRow> rows;
  std::string title;
  int wl = 0, wk = 0, wp = 0;  // column widths
  std::vector<std::string> editor;  // the editor's line, wrapped for editorWidth
  int editorWidth = -1;
};
helpPage makeHelp(const controls& c);

void drawHelp(image::RGBA& canvas, helpPage& page);

}  // namespace zandik::cabinet
