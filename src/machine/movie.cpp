/*
 * Builds and checks movie files on top of the state container. EncodeMovie appends an input
 * section to the starting state's sections, and when there is a header it also adds a header
 * section and a hash section. DecodeMovie reads the container back and checks the header, ROM
 * digests, inputs and hashes against each other and against the ROM set it is given. It returns
 * the starting sections apart from the movie's own. serializeHeader is one template run with a
 * Writer and with a Reader, so writing and reading follow the same field order.
 */
#include "machine/movie.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "assets/assets.h"
#include "board/state.h"
#include "state/bytes.h"

namespace zandik::machine {

namespace {

constexpr Fault bad = Fault::Malformed;

// The header's fields, written and read by one description.
template <class S>
void serializeHeader(S& s, movieHeader& h, std::vector<std::string>& names) {
  s.where("movie header");
  s.u32(h.Format);
  // A newer header may hold anything after its format: nothing more is read.
  if (h.Format > movieFormat || h.Format == 0) return;
  uint8_t start = static_cast<uint8_t>(h.Begins);
  s.u8(start);
  s.check(start <= static_cast<uint8_t>(Start::PowerOn), "an unknown start");
  h.Begins = static_cast<Start>(start);
  s.text(h.Program);
  s.text(h.Version);
  s.text(h.Revision);
  s.u32(h.Rate);
  s.check(h.Rate >= 1000 && h.Rate <= 400000, "an output rate no sound device has");
  s.u8(h.DSW0);
  s.u8(h.DSW1);
  s.u8(h.View);
  s.check(h.View <= 1, "an unknown view");
  s.flag(h.Plus);

  // On reading, names arrives already sized to the digest set, so a file whose count differs fails
  // the check and the loop reads one name and digest per file.
  uint8_t files = static_cast<uint8_t>(names.size());
  s.u8(files);
  s.check(files == h.ROMs.size(), "a ROM set of another number of files");
  for (std::size_t i = 0; i < names.size(); ++i) {
    s.text(names[i]);
    s.bytes(h.ROMs[i]);
  }

  uint32_t count = static_cast<uint32_t>(h.Assists.size());
  s.u32(count);
  if constexpr (S::reading) {
    // Each entry takes 14 bytes: a count beyond what the section holds is damage.
    s.check(count <= s.Left() / 14, "more assists than it holds");
    if (!s.Ok()) return;
    h.Assists.resize(count);
  }
  for (assist& a : h.Assists) {
    uint8_t kind = static_cast<uint8_t>(a.Kind);
    s.u8(kind);
    s.check(kind >= 1 && kind <= lastAssist, "an unknown assist");
    a.Kind = static_cast<Assist>(kind);
    s.u8(a.Depth);
    s.check(a.Depth <= maxAssistDepth, "a run-ahead deeper than any player sets");
    s.u32(a.From);
    s.u32(a.To);
    s.check(a.From <= a.To, "an assist that ends before it begins");
    s.u32(a.Updates);
  }
}

// The table's order is the order names are written in and compared in.
std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  for (const assets::ROMFile& f : assets::ROMTable) names.emplace_back(f.Name);
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// The header's ROM files against the set the movie is to be played with; the files
// that differ are the error's names.
Result<void> compareROMs(const std::vector<std::string>& names, const movieHeader& h,
                         const state::FileDigests& files) {
  // Names are compared first, as whole ordered lists; digests are compared index by index only
  // once the names match.
  const std::vector<std::string> ours = tableNames();
  if (names != ours) {
    return Error(Fault::OtherROMs, "the movie was recorded with a ROM set of other files (" + joined(names) + ")");
  }
  std::vector<std::string> differ;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (h.ROMs[i] != files[i]) differ.push_back(ours[i]);
  }
  if (!differ.empty()) {
    return Error(Fault::OtherROMs,
                 "the movie was recorded with other ROM files: " + joined(differ) + " differ from this ROM set's",
                 differ);
  }
  return {};
}

// The container's complaint, in a movie's words.
Error framing(Error e) {
  // Only a leading phrase is replaced and the rest of the container's text is kept, so "the state
  // file ..." becomes "the movie file ...".
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"not a machine state file", "not a movie file"},
                                 {"the state file", "the movie file"}}) {
    if (e.Text.starts_with(from)) e.Text = std::string(to) + e.Text.substr(from.size());
  }
  return e;
}

Result<void> readHashes(std::span<const uint8_t> data, std::size_t frames, std::vector<checkpoint>& out) {
  state::Reader r(data);
  uint32_t every = 0, count = 0;
  r.u32(every);
  r.u32(count);
  if (!r.Ok()) return Error(bad, "the movie's hashes end early");
  // The interval must equal hashEvery exactly, because checkpoint positions are derived from it.
  if (every != hashEvery) {
    return Error(bad, "the movie's hashes are every " + std::to_string(every) + " frames, not every " +
                          std::to_string(hashEvery));
  }
  const std::size_t want = checkpointsFor(frames);
  // Each checkpoint is a u32 frame and a u64 hash, 12 bytes, and the count must fill the section
  // exactly.
  if (count != want || r.Left() != 12ull * count) {
    return Error(bad, "the movie holds " + std::to_string(r.Left() / 12) + " hashes where its " +
                          std::to_string(frames) + " frames call for " + std::to_string(want));
  }
  out.resize(count);
  std::size_t expected = 0;
  for (checkpoint& c : out) {
    r.u32(c.Frame);
    r.u64(c.Hash);
    // For 130 frames the due frames are 60, 120, then min(180, 130) = 130.
    expected = std::min(expected + hashEvery, frames);
    if (c.Frame != expected) {
      return Error(bad, "a hash of the movie stands at frame " + std::to_string(c.Frame) + " where frame " +
                            std::to_string(expected) + " was due");
    }
  }
  return {};
}

}  // namespace

// Ceiling division: 0 frames give 0 checkpoints, 120 give 2, and 121 give 3.
std::size_t checkpointsFor(std::size_t frames) { return (frames + hashEvery - 1) / hashEvery; }

std::vector<uint8_t> EncodeMovie(const state::Digest& roms, const movie& m) {
  // Starting sections come first, then inputs, then header and hashes only when there is a header.
  std::vector<state::Section> sections = m.Start;
  state::Section in{movieTag, {}};
  state::Writer w(in.Data);
  w.u32(static_cast<uint32_t>(m.Frames.size()));
  for (const movieFrame& f : m.Frames) {
    // Six bytes per frame in this order; DecodeMovie reads them in the same order.
    for (const uint8_t* v : {&f.Resets, &f.In0, &f.In1, &f.In2, &f.DSW0, &f.DSW1}) w.u8(*v);
  }
  sections.push_back(std::move(in));
  if (m.Header) {
    state::Section head{headerTag, {}};
    state::Writer hw(head.Data);
    // A copy is taken because serializeHeader takes non-const references for both directions.
    movieHeader h = *m.Header;
    std::vector<std::string> names = tableNames();
    serializeHeader(hw, h, names);
    sections.push_back(std::move(head));

    state::Section sums{hashTag, {}};
    state::Writer sw(sums.Data);
    sw.u32(hashEvery);
    // Hashes are written as given; DecodeMovie refuses any count other than what checkpointsFor
    // gives for the frame count.
    sw.u32(static_cast<uint32_t>(m.Hashes.size()));
    for (const checkpoint& c : m.Hashes) {
      sw.u32(c.Frame);
      sw.u64(c.Hash);
    }
    sections.push_back(std::move(sums));
  }
  return state::Encode(roms, sections);
}

Result<movie> DecodeMovie(std::span<const uint8_t> file, const state::Digest& roms,
                          const state::FileDigests& files) {
  const Result<state::Decoded> decoded = state::DecodeAnySet(file);
  // Container errors are reworded so they speak of a movie instead of a state file.
  if (!decoded.Ok()) return framing(decoded.Error());
  const state::Decoded& d = decoded.Value();
  const state::View* head = d.Find(headerTag);
  // Without a header the fingerprint is all there is to go by.
  if (head == nullptr && d.ROMs != roms) return Error(Fault::OtherROMs, "the movie was recorded with another ROM set");
  const state::View* in = d.Find(movieTag);
  if (in == nullptr) return Error(bad, "not a movie: no inputs");
  if (d.Find(board::stateTag) == nullptr) return Error(bad, "the movie holds no starting state");

  movie out;
  if (head != nullptr) {
    movieHeader h;
    // Sized to the digest set so the header reader fills one name per file.
    std::vector<std::string> names(files.size());
    state::Reader r(head->Data);
    serializeHeader(r, h, names);
    // This must come before the length check, since a newer header stops early and leaves bytes
    // unread.
    if (r.Ok() && (h.Format > movieFormat || h.Format == 0)) {
      return Error(Fault::Version, "the movie's header has format " + std::to_string(h.Format) +
                                       "; this program reads formats 1 to " + std::to_string(movieFormat));
    }
    if (!r.Ok()) return Error(bad, "the movie is damaged: " + r.Error());
    if (r.Left() != 0) return Error(bad, "the movie is damaged: its header is too long");
    // The per-file comparison runs before the fingerprint check so a different set is reported
    // with the names of the differing files.
    if (Result<void> e = compareROMs(names, h, files); !e.Ok()) return e.Error();
    if (d.ROMs != roms) return Error(bad, "the movie's header and its ROM fingerprint name different ROM sets");
    // Header and hashes must appear together; a movie has both or neither.
    if (d.Find(hashTag) == nullptr) return Error(bad, "the movie has a header but no hashes");
    out.Header = std::move(h);
  } else if (d.Find(hashTag) != nullptr) {
    return Error(bad, "the movie has hashes but no header");
  }

  state::Reader r(in->Data);
  uint32_t count = 0;
  r.u32(count);
  if (!r.Ok()) return Error(bad, "the movie's inputs end before their count");
  // Six bytes per frame: with a count of 10, 66 bytes hold 11 frames and are refused as too many,
  // while 62 bytes leave a remainder and are refused as short.
  const uint64_t held = r.Left() / 6;
  if (held < count || r.Left() % 6 != 0) {
    return Error(bad, "the movie claims " + std::to_string(count) + " frames but holds the inputs of " +
                          std::to_string(held));
  }
  if (held > count) {
    return Error(bad, "the movie holds the inputs of " + std::to_string(held) + " frames but claims " +
                          std::to_string(count));
  }
  out.Frames.resize(count);
  for (movieFrame& f : out.Frames) {
    for (uint8_t* v : {&f.Resets, &f.In0, &f.In1, &f.In2, &f.DSW0, &f.DSW1}) r.u8(*v);
    // Each frame's reset count is checked as it is read, so the first bad frame stops decoding.
    if (f.Resets > maxResetsPerFrame) return Error(bad, "a movie frame with too many resets");
  }
  if (out.Header) {
    if (Result<void> e = readHashes(d.Find(hashTag)->Data, count, out.Hashes); !e.Ok()) return e.Error();
    for (const assist& a : out.Header->Assists) {
      // To is excluded, so an assist ending exactly at the frame count is allowed.
      if (a.To > count) return Error(bad, "an assist of the movie runs past its last frame");
    }
  }
  // Every section other than the movie's own three is kept, in file order, as the starting state.
  for (const state::View& v : d.Sections) {
    if (v.Tag != movieTag && v.Tag != headerTag && v.Tag != hashTag) {
      out.Start.push_back({v.Tag, std::vector<uint8_t>(v.Data.begin(), v.Data.end())});
    }
  }
  return out;
}

uint64_t HashState(const board::Board& b, std::vector<uint8_t>& scratch) {
  scratch.clear();
  board::SaveState(b, scratch);
  // These are the 64-bit FNV-1a offset basis and prime.
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t v : scratch) h = (h ^ v) * 0x100000001B3ull;
  return h;
}

std::string HashText(uint64_t h) {
  char text[17];
  // Seventeen bytes hold sixteen zero-padded hex digits and the terminator.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string StateHash(const board::Board& b) {
  std::vector<uint8_t> bytes;
  // Reserved to the full state size so saving the state needs only this allocation.
  bytes.reserve(board::StateSize());
  return HashText(HashState(b, bytes));
}

}  // namespace zandik::machine
