// Graphics decoding: tile and sprite ROMs and the colour PROMs.
//
// The board keeps its graphics as 4-bit-per-pixel bit planes split over the two
// halves of each 8 KB ROM image: every pixel takes two bits from the first half and
// two from the second. Tiles are 8 x 8, sprites 16 x 16 built from four 8 x 8
// quarters. Three small PROMs hold the colours: a 32-entry palette of 3-3-2 bit
// resistor weighted RGB, and two 256-entry lookup tables that map a colour group
// (high nibble of the index) and a pixel value (low nibble) to a palette entry;
// tiles use entries 16-31 and sprites entries 0-15.
//
// Everything is decoded once at start-up; the renderer then reads only the arrays
// of `Gfx`. The resistor weights are the nominal ones scaled so that all bits set
// give full intensity; analogue effects of the monitor are not modelled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/image.h"

namespace zandik::board {

struct Gfx {
  // Pixel (x, y) of tile t is Tiles[t][y * 8 + x]; values 0-15.
  std::array<std::array<uint8_t, 64>, 256> Tiles{};
  // Pixel (x, y) of sprite s is Sprites[s][y * 16 + x]; values 0-15.
  std::array<std::array<uint8_t, 256>, 64> Sprites{};
  // Opaque colours; alpha is always 255.
  std::array<image::Color, 32> Palette{};
  // Palette index for tile colour group g and pixel value p at g * 16 + p; 16-31.
  std::array<uint8_t, 256> TileLUT{};
  // Palette index for sprite colour group g and pixel value p at g * 16 + p; 0-15.
  std::array<uint8_t, 256> SprLUT{};
};

// Sizes of the images NewGfx expects (those the ROM loader provides).
inline constexpr size_t PROMSize = 544;
inline constexpr size_t TileROMSize = 8192;
inline constexpr size_t SpriteROMSize = 8192;

// Decodes the three images into a new Gfx. The PROM image holds the palette at
// bytes 0-31, the tile lookup at 32-287 and the sprite lookup at 288-543. Short
// images are read as if padded with zeros; decoded elements beyond the 256 tiles
// and 64 sprites the board can address are dropped.
std::unique_ptr<Gfx> NewGfx(std::span<const uint8_t> prom, std::span<const uint8_t> tiles,
                            std::span<const uint8_t> sprites);

// Decodes a planar image into elements of size x size pixel values (row-major,
// 0-15 each). size is 8 (tiles, 16 bytes an element) or 16 (sprites, 64 bytes);
// any other size gives an empty list. Each half of the image holds two of every
// element's four planes, so the count is bytes * 2 / (size * size), rounded down.
std::vector<std::vector<uint8_t>> DecodeGfx(std::span<const uint8_t> data, int size);

// Bit number `position` of data, counting from the most significant bit of byte 0.
// Positions past the end read as 0.
uint8_t bit(std::span<const uint8_t> data, size_t position);

}  // namespace zandik::board
