// The statistics panels beside the upright picture in the landscape view, and the
// toast line that every view can show. Both draw with the 3 x 5 pixel font at scale 1
// straight over the canvas, without a background of their own (the toast has its box).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"
#include "stats/stats.h"

namespace zandik::stats {

inline constexpr image::Color labelColour{120, 200, 255, 255};
inline constexpr image::Color valueColour{255, 255, 255, 255};
inline constexpr image::Color highlightColour{255, 220, 60, 255};
inline constexpr image::Color dimColour{120, 130, 150, 255};
inline constexpr image::Color barBackColour{40, 45, 70, 255};
inline constexpr image::Color accentColour{255, 120, 170, 255};
inline constexpr image::Color toastBoxColour{0, 0, 0, 255};

inline constexpr int leftPanelX = 5;
inline constexpr int rightPanelX = 316;
inline constexpr int rowWidth = 76;

// The game in progress on the left, the all-time counts on the right.
void DrawPanels(image::RGBA& img, const Tracker& tr);
// One message line in a black box, centred near the bottom of the picture.
void DrawToast(image::RGBA& img, std::string_view text);

// Decimal digits with a comma before every group of three: 1234567 is 1,234,567.
std::string num(int64_t v);
// Tenths of a percent as a percentage with one decimal: 667 is 66.7%.
std::string pct(int64_t v);
// A bar of width x 3 pixels, its first fraction (clamped to 0 ... 1) in colour.
void bar(image::RGBA& img, int x, int y, int width, image::Color colour, double fraction);

}  // namespace zandik::stats
