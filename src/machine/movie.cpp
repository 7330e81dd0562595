#include "machine/movie.h"

#include <cstdio>

#include "board/state.h"
#include "state/bytes.h"

namespace zandik::machine {

std::vector<uint8_t> EncodeMovie(const state::Digest& roms, const movie& m) {
  std::vector<state::Section> sections = m.Start;
  state::Section in{movieTag, {}};
  state::Writer w(in.Data);
  w.u32(static_cast<uint32_t>(m.Frames.size()));
  for (const movieFrame& f : m.Frames) {
    for (const uint8_t* v : {&f.Resets, &f.In0, &f.In1, &f.In2, &f.DSW0, &f.DSW1}) w.u8(*v);
  }
  sections.push_back(std::move(in));
  return state::Encode(roms, sections);
}

Result<movie> DecodeMovie(std::span<const uint8_t> file, const state::Digest& roms) {
  const Result<state::Decoded> decoded = state::Decode(file, roms);
  if (!decoded.Ok()) return decoded.Error();
  const state::Decoded& d = decoded.Value();
  const state::View* in = d.Find(movieTag);
  if (in == nullptr) return Error(Fault::Malformed, "not a movie: no inputs");
  if (d.Find(board::stateTag) == nullptr) return Error(Fault::Malformed, "the movie holds no starting state");

  state::Reader r(in->Data);
  uint32_t count = 0;
  r.u32(count);
  if (!r.Ok() || r.Left() != 6ull * count) return Error(Fault::Malformed, "the movie's inputs do not fill it");
  movie out;
  out.Frames.resize(count);
  for (movieFrame& f : out.Frames) {
    for (uint8_t* v : {&f.Resets, &f.In0, &f.In1, &f.In2, &f.DSW0, &f.DSW1}) r.u8(*v);
    if (f.Resets > maxResetsPerFrame) return Error(Fault::Malformed, "a movie frame with too many resets");
  }
  for (const state::View& v : d.Sections) {
    if (v.Tag != movieTag) out.Start.push_back({v.Tag, std::vector<uint8_t>(v.Data.begin(), v.Data.end())});
  }
  return out;
}

std::string StateHash(const board::Board& b) {
  std::vector<uint8_t> bytes;
  bytes.reserve(board::StateSize());
  board::SaveState(b, bytes);
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t v : bytes) h = (h ^ v) * 0x100000001B3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace zandik::machine
