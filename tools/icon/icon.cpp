// zandik-icon: draws the program's icon from the cartridge's own graphics.
//
//   zandik-icon <zandik.zip> <out folder> <size>...
//
// Reads the ROM set as the board does, decodes its sprites and colour PROMs, turns the
// gold moth (sprite 1 in colour group 3) upright as the monitor shows it, and writes
// <out folder>/<size>x<size>/zandik.png for each size, scaled with nearest-neighbour
// sampling, transparent where the board draws nothing. Sizes are multiples of 16, so
// every sprite pixel becomes a square block.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "board/gfx.h"
#include "image/image.h"
#include "image/png.h"

namespace {

namespace fs = std::filesystem;
using namespace zandik;

constexpr int mothSprite = 1;
constexpr int goldGroup = 3;
constexpr int spriteSize = 16;

// The sprite as the player sees it: the monitor is turned a quarter clockwise and the
// sprite hardware reads its columns mirrored, so board (x, y) lands on upright
// (15 - y, 15 - x).
image::RGBA upright(const board::Gfx& g) {
  image::RGBA img(spriteSize, spriteSize);
  for (int ty = 0; ty < spriteSize; ty++) {
    for (int tx = 0; tx < spriteSize; tx++) {
      const uint8_t value = g.Sprites[mothSprite][ty * spriteSize + tx];
      const uint8_t entry = g.SprLUT[goldGroup * 16 + value];
      // Palette entry 0 is the sprites' clear colour: nothing is drawn there.
      if (entry == 0) continue;
      img.Set(spriteSize - 1 - ty, spriteSize - 1 - tx, g.Palette[entry]);
    }
  }
  return img;
}

image::RGBA scaled(const image::RGBA& src, int size) {
  image::RGBA out(size, size);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) out.Set(x, y, src.At(x * src.Width() / size, y * src.Height() / size));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: zandik-icon <zandik.zip> <out folder> <size>...\n";
    return 2;
  }
  Result<assets::ROMs> roms = assets::Load({fs::path(argv[1])});
  if (!roms.Ok()) {
    std::cerr << "zandik-icon: " << argv[1] << ": " << roms.Error().Text << "\n";
    return 1;
  }
  const assets::ROMs& r = roms.Value();
  const auto gfx = board::NewGfx(r.PROM, r.Tiles, r.Sprites);
  const image::RGBA moth = upright(*gfx);
  for (int i = 3; i < argc; i++) {
    const int size = std::atoi(argv[i]);
    if (size < spriteSize || size % spriteSize != 0) {
      std::cerr << "zandik-icon: " << argv[i] << " is not a multiple of " << spriteSize << "\n";
      return 2;
    }
    const std::string s = std::to_string(size);
    const fs::path dir = fs::path(argv[2]) / (s + "x" + s);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (std::string err = image::WritePNG((dir / "zandik.png").string(), scaled(moth, size)); !err.empty()) {
      std::cerr << "zandik-icon: " << err << "\n";
      return 1;
    }
  }
  return 0;
}
