// cartgfx: builds the bundled cartridge's ROM set.
//
//   cartgfx tiles   <sheet.txt> <out.bin>    8,192-byte tile image
//   cartgfx sprites <sheet.txt> <out.bin>    8,192-byte sprite image
//   cartgfx prom    <colours.txt> <out.bin>  544-byte PROM region
//   cartgfx zip <out.zip> <main.bin> <sound.bin> <tiles.bin> <sprites.bin> <prom.bin>
//
// zip cuts the five regions into the thirteen ROM files under their board names and
// sizes. Program images shorter than their region are padded with 0xFF, as an unburnt
// EPROM reads; longer ones are an error.
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "art.h"

namespace {

using zandik::cartgfx::Kind;

bool readFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

int fail(const std::string& what) {
  std::cerr << "cartgfx: " << what << "\n";
  return 1;
}

struct RomFile {
  const char* name;
  int region;  // index into the five region images
  size_t offset, size;
};

// The board's ROM table: names, sizes and where each lands.
constexpr RomFile kRomTable[] = {
    {"1.4a", 0, 0x0000, 8192},  {"2.5a", 0, 0x2000, 8192},   {"3.6a", 0, 0x4000, 8192},
    {"4.7a", 0, 0x6000, 8192},  {"xx.7a", 1, 0x0000, 4096},  {"xx.8a", 1, 0x1000, 4096},
    {"8.10g", 2, 0x0000, 4096}, {"7.9g", 2, 0x1000, 4096},   {"6.9a", 3, 0x0000, 4096},
    {"5.8a", 3, 0x1000, 4096},  {"zandik.pr1", 4, 0x000, 32}, {"zandik.pr3", 4, 0x020, 256},
    {"zandik.pr2", 4, 0x120, 256},
};
constexpr size_t kRegionSize[5] = {32768, 8192, 8192, 8192, 544};

int makeZip(char** argv) {
  std::vector<std::vector<uint8_t>> regions(5);
  for (int r = 0; r < 5; ++r) {
    std::string bytes;
    if (!readFile(argv[3 + r], bytes)) return fail(std::string("cannot read ") + argv[3 + r]);
    if (bytes.size() > kRegionSize[r])
      return fail(std::string(argv[3 + r]) + " holds " + std::to_string(bytes.size()) + " bytes, the region " +
                  std::to_string(kRegionSize[r]));
    regions[r].assign(bytes.begin(), bytes.end());
    regions[r].resize(kRegionSize[r], 0xFF);
  }
  const std::string out = argv[2];
  std::remove(out.c_str());
  int code = 0;
  zip_t* za = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    return fail(out + ": " + why);
  }
  for (const RomFile& f : kRomTable) {
    zip_source_t* src = zip_source_buffer(za, regions[f.region].data() + f.offset, f.size, 0);
    const zip_int64_t idx = src ? zip_file_add(za, f.name, src, ZIP_FL_OVERWRITE) : -1;
    if (idx < 0) {
      if (src) zip_source_free(src);
      const std::string why = zip_strerror(za);
      zip_discard(za);
      return fail(out + ": " + why);
    }
    // A fixed date keeps the archive identical from build to build.
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), 1767225600, 0);
  }
  if (zip_close(za) != 0) {
    const std::string why = zip_strerror(za);
    zip_discard(za);
    return fail(out + ": " + why);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if ((cmd == "tiles" || cmd == "sprites" || cmd == "prom") && argc == 4) {
    std::string text, err;
    if (!readFile(argv[2], text)) return fail(std::string("cannot read ") + argv[2]);
    std::vector<uint8_t> image;
    const bool ok = cmd == "prom" ? zandik::cartgfx::BuildPROM(text, image, err)
                                  : zandik::cartgfx::BuildImage(text, cmd == "tiles" ? Kind::Tile : Kind::Sprite,
                                                                image, err);
    if (!ok) return fail(std::string(argv[2]) + ": " + err);
    if (!writeFile(argv[3], image)) return fail(std::string("cannot write ") + argv[3]);
    return 0;
  }
  if (cmd == "zip" && argc == 8) return makeZip(argv);
  std::cerr << "usage: cartgfx tiles|sprites|prom <in.txt> <out.bin>\n"
               "       cartgfx zip <out.zip> <main.bin> <sound.bin> <tiles.bin> <sprites.bin> <prom.bin>\n";
  return 2;
}
