// The cartridge's graphics and colour PROMs, from readable text to the board's ROM bytes.
//
// Art is drawn upright, the way a player sees the monitor; the board's video hardware
// scans the tube on its side, so every element is turned into board order before it is
// packed into bit planes. The plane layout is the one the board's graphics decoder
// reads: two ROM halves, two value bits from each half per pixel, four pixels per byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zandik::cartgfx {

// One tile (8 x 8) or sprite (16 x 16): pixel values 0-15, row-major.
using Element = std::vector<uint8_t>;

enum class Kind { Tile, Sprite };

constexpr int Size(Kind k) { return k == Kind::Tile ? 8 : 16; }
constexpr int Count(Kind k) { return k == Kind::Tile ? 256 : 64; }

// Reads a sheet of text art: "@ <code>" starts a block of Size(kind) lines, each holding
// one or more elements of Size(kind) characters separated by single spaces; the
// elements take consecutive codes. '.' is value 0, 0-9 and A-F are values 0-15, '#'
// starts a comment line. On failure returns false and sets err to "line N: why".
bool ParseSheet(const std::string& text, Kind kind, std::map<int, Element>& out, std::string& err);

// Upright art to the element as the board stores it. With no flip bits set, a tile
// or sprite drawn from the result appears upright exactly as in the art.
Element BoardOrder(const Element& upright, Kind kind);

// Inverse of BoardOrder.
Element UprightOrder(const Element& board, Kind kind);

// Packs elements (board order, size x size values each) into a planar ROM image of
// `bytes` bytes. Elements past the image's capacity are an error of the caller.
std::vector<uint8_t> EncodeGfx(const std::vector<Element>& elements, int size, size_t bytes);

// A full 8,192-byte tile or sprite image from a sheet; missing codes stay blank.
bool BuildImage(const std::string& sheet, Kind kind, std::vector<uint8_t>& image, std::string& err);

// The 544-byte PROM region (palette, tile lookup, sprite lookup) from the colour table.
//   colour <index 0-31> <name> <red 0-7> <green 0-7> <blue 0-3>
//   tiles <group 0-15> <name for value 0> <name for value 1> ...
//   sprites <group 0-15> <name for value 0> ...
// A group names the colours of values 0, 1, 2 ... in turn; a name written
// "<hex digit>=<name>" colours that value and the names after it go on from there.
// Tile groups may only name colours 16-31 and sprite groups colours 0-15, as the
// lookup PROMs can reach no others. Values a group does not list take its value-0 colour.
bool BuildPROM(const std::string& table, std::vector<uint8_t>& prom, std::string& err);

}  // namespace zandik::cartgfx
