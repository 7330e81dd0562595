// The game's ROM set: thirteen ROM image files, read out of one or more zip archives and
// placed into the five regions of `ROMs` (roms.h).
//
// The set ships as "zandik.zip", optionally with "zandiks.zip" beside it. Entries are
// matched by the last component of their stored name, without regard to ASCII case, so
// "ROMS/1.4A" serves as "1.4a". When several archives (or several entries of one archive)
// hold the same name, the one read last wins. A file longer than its place is accepted
// and its tail ignored; a shorter one counts as missing.
//
// Archives come from the user and may be hostile. Only entries whose names are in the ROM
// table are ever read, and at most `MaxEntryBytes` of each: what lies beyond that is
// treated as absent, so a crafted archive declaring gigabytes costs at most a few
// megabytes of decompression and leaves only the ROM images in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "assets/roms.h"
#include "error/error.h"

namespace zandik::assets {

enum class Region : uint8_t { Main, Sound, Tiles, Sprites, PROM };

// One ROM image: its customary file name, its length and where it goes.
struct ROMFile {
  std::string_view Name;
  std::size_t Size;
  Region Dest;
  std::size_t Offset;
};

// The board's ROM sockets in board order. The tile planes are socketed 8.10g first, and
// the third colour PROM sits before the second: the graphics decoder reads them so.
inline constexpr std::array<ROMFile, 13> ROMTable{{
    {"1.4a", 8192, Region::Main, 0x0000},
    {"2.5a", 8192, Region::Main, 0x2000},
    {"3.6a", 8192, Region::Main, 0x4000},
    {"4.7a", 8192, Region::Main, 0x6000},
    {"xx.7a", 4096, Region::Sound, 0x0000},
    {"xx.8a", 4096, Region::Sound, 0x1000},
    {"8.10g", 4096, Region::Tiles, 0x0000},
    {"7.9g", 4096, Region::Tiles, 0x1000},
    {"6.9a", 4096, Region::Sprites, 0x0000},
    {"5.8a", 4096, Region::Sprites, 0x1000},
    {"zandik.pr1", 32, Region::PROM, 0x000},
    {"zandik.pr3", 256, Region::PROM, 0x020},
    {"zandik.pr2", 256, Region::PROM, 0x120},
}};

// The most bytes read from one archive entry, far above any ROM image.
inline constexpr std::size_t MaxEntryBytes = std::size_t{1} << 20;

// The bytes of one region of a ROM set.
std::span<uint8_t> RegionBytes(ROMs& roms, Region r);
std::span<const uint8_t> RegionBytes(const ROMs& roms, Region r);

// An incomplete set: Fault::Missing, the ROM files that were absent or too short in
// ascending byte order as its Names, and "missing ROM files: " with the names separated
// by single spaces as its text.
Error Missing(std::vector<std::string> names);

// The last component of a path as the user would name the file: trailing separators are
// dropped first; an empty path gives ".".
std::string BaseName(const std::filesystem::path& p);

// Reads the ROM set out of the zips, in order. Fails at the first zip that cannot be
// opened ("<zip name>: <reader's error>"), or with Missing naming every ROM file that no
// zip held in full. No zips at all means every file is missing.
Result<ROMs> Load(const std::vector<std::filesystem::path>& zips);

}  // namespace zandik::assets
