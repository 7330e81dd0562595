// Where everything lies on the canvases the front ends show. Each size and place is
// defined here once; the cabinet, the libretro core, the headless runner, the
// benchmarks and the tests all take them from here.
//
//   classic    224 x 256   the upright picture (the board's 256 x 224 frame turned)
//   landscape  398 x 224   the picture's middle 224 rows between two score columns:
//
//     x 0-85    left column       x 87-310  picture rows 16-239    x 312-397  right column
//     x 86      divider           x 311     divider
//
//   editor     384 x 216   the DIP switch editor, laid out by dipui
#pragma once

#include <array>

#include "board/video.h"
#include "dipui/dipui.h"
#include "image/image.h"

namespace zandik::present {

// The canvases.
inline constexpr int ClassicW = board::ScreenH, ClassicH = board::ScreenW;
inline constexpr int LandscapeW = 398, LandscapeH = 224;
inline constexpr int EditorW = dipui::EditorW, EditorH = dipui::EditorH;

// The landscape canvas's parts.
inline constexpr int ColumnW = 86;        // each side column
inline constexpr int LeftDividerX = 86;
inline constexpr int PictureX = 87;       // where the upright picture's column 0 lands
inline constexpr int PictureW = ClassicW;
inline constexpr int PictureTop = 16;     // first upright row shown
inline constexpr int PictureBottom = PictureTop + LandscapeH;  // first upright row not shown
inline constexpr int RightDividerX = 311;
inline constexpr int RightX = 312;        // right column
static_assert(RightDividerX == PictureX + PictureW && RightX + ColumnW == LandscapeW);

inline constexpr image::Color Background{0, 0, 0, 255};
inline constexpr image::Color DividerColor{30, 40, 90, 255};

// The DIP SWITCHES button in the landscape view's left column, in canvas pixels.
inline constexpr dipui::Rect DipButton{3, 205, 80, 16};

// One score piece: source rectangle in the upright score layer (the picture without
// sprites), destination top-left on the landscape canvas, and the canvas columns
// [Lo, Hi) it may draw into.
struct Piece {
  int X, Y, W, H;
  int DX, DY;
  int Lo, Hi;
};

// In drawing order. 1, 3 and 4 are the top 16 rows cut 72 + 80 + 72; 5, 2 and 6
// the bottom 8 rows cut 88 + 56 + 80. Piece 4 starts 7 columns left of the right
// column and piece 5 runs 2 columns past the canvas: their overhang is not drawn.
inline constexpr std::array<Piece, 6> Pieces = {{
    {0, 0, 72, 16, 0, 4, 0, ColumnW},
    {88, 248, 56, 8, 6, 192, 0, ColumnW},
    {72, 0, 80, 16, 314, 4, RightX, LandscapeW},
    {152, 0, 72, 16, 305, 24, RightX, LandscapeW},
    {0, 248, 88, 8, 312, 190, RightX, LandscapeW},
    {144, 248, 80, 8, 314, 204, RightX, LandscapeW},
}};

}  // namespace zandik::present
