// state: the machine state file, one container for the sections the board and the
// front ends write, checked whole before anything is read out of it, and (bytes.h) the
// byte writer and reader every section is written and read with.
//
// A state, a movie (a state followed by its frames) and a libretro core's snapshot are
// all this file. Every file a released version wrote loads in every later version:
// a change of format raises FormatVersion and brings the reading of the old one with
// it, proven on the files kept in tests/data/compat. A damaged file, one from a newer
// version or one for other ROMs is refused whole, before any section reaches its
// reader, so a refused load changes nothing.
//
// Layout, every number little-endian:
//   8 bytes   magic "ZANDIKST"
//   u32       format version (FormatVersion)
//   32 bytes  ROM fingerprint: SHA-256 of the ROM regions (Fingerprint)
//   u32       number of sections, at most maxSections
//   n x (u32 tag, u32 size)   the section table
//   the sections' bytes, in table order
//   32 bytes  SHA-256 of every byte before it
// Tags are four ASCII letters read as a little-endian u32 (Tag("BORD")). What a section
// holds is its writer's business; this module only frames it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "assets/roms.h"
#include "error/error.h"

namespace zandik::state {

using Digest = std::array<uint8_t, 32>;

inline constexpr uint32_t FormatVersion = 1;
inline constexpr std::array<uint8_t, 8> magic = {'Z', 'A', 'N', 'D', 'I', 'K', 'S', 'T'};
inline constexpr uint32_t maxSections = 16;
// Far above any state this machine writes, and room for a movie's inputs over many
// hours (six bytes a frame, 13 MB for ten hours); a header announcing more is damaged.
inline constexpr uint32_t maxSectionSize = 1u << 26;

inline constexpr std::size_t checksumSize = 32;
// Bytes before the first section in a file of this many sections.
constexpr std::size_t HeaderSize(std::size_t sections) { return magic.size() + 4 + 32 + 4 + 8 * sections; }

constexpr uint32_t Tag(std::string_view s) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

Digest SHA256(std::span<const uint8_t> data);
// SHA-256 of the five regions one after the other: Main, Sound, Tiles, Sprites, PROM.
Digest Fingerprint(const assets::ROMs& roms);
// SHA-256 of each ROM file as the board holds it (its place in its region), in the
// order of assets::ROMTable: what tells one file of a set from another.
using FileDigests = std::array<Digest, assets::ROMTable.size()>;
FileDigests FileDigest(const assets::ROMs& roms);

struct Section {
  uint32_t Tag = 0;
  std::vector<uint8_t> Data;
};

// The whole file for these sections.
std::vector<uint8_t> Encode(const Digest& roms, std::span<const Section> sections);
// The same into a caller's buffer, whose storage is reused; out is replaced.
void Encode(const Digest& roms, std::span<const Section> sections, std::vector<uint8_t>& out);

// Why a file is refused: the kinds of error/error.h from Magic to Malformed.
using Fault = zandik::Fault;

struct View {
  uint32_t Tag = 0;
  std::span<const uint8_t> Data;
};

struct Decoded {
  Digest ROMs{};               // the fingerprint of the ROM set the file names
  std::vector<View> Sections;  // point into the decoded bytes
  // The section with this tag, or nullptr.
  const View* Find(uint32_t tag) const;
};

// Checks the framing in this order: magic, version, header, size, checksum, ROM set.
// The sections are returned only when every check passed; otherwise the error's kind
// is the first check that failed.
Result<Decoded> Decode(std::span<const uint8_t> file, const Digest& roms);
// The same checks but the ROM set's: a file for any set, whose own fingerprint is in
// ROMs, so that a caller can say more about another set than that it is another.
Result<Decoded> DecodeAnySet(std::span<const uint8_t> file);

}  // namespace zandik::state
