// How a test failure prints a pixel: its four channels, found by the test framework
// through the colour's own namespace.
#pragma once

#include <ostream>

#include "image/png.h"

namespace zandik::image {
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << int(c.R) << "," << int(c.G) << "," << int(c.B) << "," << int(c.A) << ")";
}
}  // namespace zandik::image
