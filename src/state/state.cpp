/*
 * Builds and checks the machine state file. Encode writes the header, the section table, each
 * section's bytes in table order and a SHA-256 of everything before it, using Nettle. Decode and
 * DecodeAnySet share one routine that differ only in whether the file's ROM fingerprint must
 * match. That routine refuses the whole file at the first failed check, and only on success
 * returns views into the caller's bytes.
 */
#include "state/state.h"

#include <nettle/sha2.h>

#include "state/bytes.h"

namespace zandik::state {

Digest SHA256(std::span<const uint8_t> data) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), data.data());
  Digest d{};
  sha256_digest(&ctx, d.size(), d.data());
  return d;
}

// Feeding the regions into one context gives the same digest as SHA256 of the five regions
// concatenated, so changing their order changes every fingerprint.
Digest Fingerprint(const assets::ROMs& roms) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, roms.Main.size(), roms.Main.data());
  sha256_update(&ctx, roms.Sound.size(), roms.Sound.data());
  sha256_update(&ctx, roms.Tiles.size(), roms.Tiles.data());
  sha256_update(&ctx, roms.Sprites.size(), roms.Sprites.data());
  sha256_update(&ctx, roms.PROM.size(), roms.PROM.data());
  Digest d{};
  sha256_digest(&ctx, d.size(), d.data());
  return d;
}

FileDigests FileDigest(const assets::ROMs& roms) {
  FileDigests out{};
  for (std::size_t i = 0; i < assets::ROMTable.size(); ++i) {
    const assets::ROMFile& f = assets::ROMTable[i];
    // Each file is hashed as the slice of its destination region at Offset for Size bytes, indexed
    // like ROMTable.
    out[i] = SHA256(assets::RegionBytes(roms, f.Dest).subspan(f.Offset, f.Size));
  }
  return out;
}

// Each section's size is written as a u32. Example: two sections of 3 and 5 bytes give a 64-byte
// header (8 + 4 + 32 + 4 + 16), 8 body bytes and a 32-byte checksum, 104 bytes in all.
void Encode(const Digest& roms, std::span<const Section> sections, std::vector<uint8_t>& out) {
  out.clear();
  Writer w(out);
  w.bytes(magic);
  w.u32(FormatVersion);
  w.bytes(roms);
  w.u32(static_cast<uint32_t>(sections.size()));
  for (const Section& s : sections) {
    w.u32(s.Tag);
    w.u32(static_cast<uint32_t>(s.Data.size()));
  }
  for (const Section& s : sections) out.insert(out.end(), s.Data.begin(), s.Data.end());
  // SHA256(out) is evaluated before its bytes are written, so the checksum covers exactly the
  // header, table and bodies.
  w.bytes(SHA256(out));
}

std::vector<uint8_t> Encode(const Digest& roms, std::span<const Section> sections) {
  std::vector<uint8_t> out;
  Encode(roms, sections, out);
  return out;
}

// Returns the first match; decode refuses duplicate tags, so a decoded file has at most one.
const View* Decoded::Find(uint32_t tag) const {
  for (const View& v : Sections) {
    if (v.Tag == tag) return &v;
  }
  return nullptr;
}

namespace {

Error fault(Fault f, std::string text) { return {f, std::move(text)}; }

Result<Decoded> decode(std::span<const uint8_t> file, const Digest* roms) {
  constexpr std::size_t fixedHead = HeaderSize(0);
  constexpr std::size_t sumSize = checksumSize;
  // The magic is tested before the length, so a short file of another kind reports Magic rather
  // than Truncated.
  if (file.size() < magic.size() || !std::equal(magic.begin(), magic.end(), file.begin())) {
    return fault(Fault::Magic, "not a machine state file");
  }
  // fixedHead is 48 bytes, so the version, fingerprint and count reads below stay inside the file.
  if (file.size() < fixedHead) return fault(Fault::Truncated, "the state file ends inside its header");

  Reader r(file.subspan(magic.size()));
  uint32_t version = 0, count = 0;
  Digest fp{};
  r.u32(version);
  r.bytes(fp);
  r.u32(count);
  if (version > FormatVersion) {
    return fault(Fault::Version, "the state file is from a newer version (" + std::to_string(version) +
                                     ", this program reads up to " + std::to_string(FormatVersion) + ")");
  }
  if (version == 0) return fault(Fault::Version, "the state file has version 0, which no program writes");
  // The cap bounds the two vectors allocated next, before any table entry is read.
  if (count > maxSections) return fault(Fault::Malformed, "the state file announces too many sections");

  std::vector<View> views(count);
  std::vector<uint32_t> sizes(count);
  uint64_t body = 0;
  for (uint32_t i = 0; i < count; ++i) {
    r.u32(views[i].Tag);
    r.u32(sizes[i]);
    if (!r.Ok()) return fault(Fault::Truncated, "the state file ends inside its section table");
    if (sizes[i] > maxSectionSize) return fault(Fault::Malformed, "a section of the state file is impossibly large");
    // With at most 16 sections of at most 2^26 bytes each, this 64-bit sum cannot overflow.
    body += sizes[i];
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (views[i].Tag == views[j].Tag) return fault(Fault::Malformed, "a section appears twice in the state file");
    }
  }
  const std::size_t head = HeaderSize(count);
  // Example: one section of 10 bytes needs exactly 56 + 10 + 32 = 98 bytes; a file of any other
  // length is refused.
  const uint64_t want = head + body + sumSize;
  if (file.size() < want) return fault(Fault::Truncated, "the state file is shorter than its header says");
  if (file.size() > want) return fault(Fault::Oversized, "the state file is longer than its header says");

  const std::span<const uint8_t> covered = file.first(file.size() - sumSize);
  const Digest sum = SHA256(covered);
  if (!std::equal(sum.begin(), sum.end(), file.end() - sumSize)) {
    return fault(Fault::Checksum, "the state file is damaged (its checksum does not match)");
  }
  // This comes after the checksum, so a damaged file reports Checksum even when its fingerprint
  // also differs.
  if (roms != nullptr && fp != *roms) return fault(Fault::OtherROMs, "the state was saved with another ROM set");

  std::size_t at = head;
  for (uint32_t i = 0; i < count; ++i) {
    // The views borrow from file, which the caller must keep alive while Decoded is used.
    views[i].Data = file.subspan(at, sizes[i]);
    at += sizes[i];
  }
  Decoded d;
  d.ROMs = fp;
  d.Sections = std::move(views);
  return d;
}

}  // namespace

Result<Decoded> Decode(std::span<const uint8_t> file, const Digest& roms) { return decode(file, &roms); }

Result<Decoded> DecodeAnySet(std::span<const uint8_t> file) { return decode(file, nullptr); }

}  // namespace zandik::state
