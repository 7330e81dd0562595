// RGBA pixel buffers shared by every drawing module.
//
// An image is a rectangle of pixels (minimum corner inclusive, maximum exclusive),
// four bytes per pixel in the order red, green, blue, alpha, rows top to bottom.
// Point (x, y) lives at byte (y - Rect.MinY) * Stride + (x - Rect.MinX) * 4 of Pix.
// Every buffer the program makes starts at the origin. Drawing overwrites pixels;
// nothing here blends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zandik::image {

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

struct Rectangle {
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  constexpr int Dx() const { return MaxX - MinX; }
  constexpr int Dy() const { return MaxY - MinY; }
  constexpr bool Contains(int x, int y) const { return x >= MinX && x < MaxX && y >= MinY && y < MaxY; }
  friend constexpr bool operator==(const Rectangle&, const Rectangle&) = default;
};

struct RGBA {
  std::vector<uint8_t> Pix;
  int Stride = 0;
  Rectangle Rect;

  RGBA() = default;
  // A w x h buffer at the origin, every pixel transparent black.
  RGBA(int w, int h);

  int Width() const { return Rect.Dx(); }
  int Height() const { return Rect.Dy(); }
  bool In(int x, int y) const { return Rect.Contains(x, y); }
  size_t Offset(int x, int y) const {
    return static_cast<size_t>(y - Rect.MinY) * static_cast<size_t>(Stride) +
           static_cast<size_t>(x - Rect.MinX) * 4;
  }
  // Unchecked access: the caller keeps (x, y) inside Rect.
  Color At(int x, int y) const {
    const uint8_t* p = &Pix[Offset(x, y)];
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int y, Color c) {
    uint8_t* p = &Pix[Offset(x, y)];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
    p[3] = c.A;
  }
  uint8_t* Row(int y) { return &Pix[Offset(Rect.MinX, y)]; }
  const uint8_t* Row(int y) const { return &Pix[Offset(Rect.MinX, y)]; }
};

}  // namespace zandik::image
