#include "board/state.h"

#include <cmath>

#include "ay8910/state.h"
#include "state/bytes.h"
#include "z80/state.h"

namespace zandik::board {

namespace {

template <class S>
void serialize(S& s, Board& b) {
  s.where("main processor");
  z80::Serialize(s, b.Main);
  s.where("sound processor");
  z80::Serialize(s, b.Sound);
  s.where("sound chip 0");
  ay8910::Serialize(s, b.AY[0]);
  s.where("sound chip 1");
  ay8910::Serialize(s, b.AY[1]);

  s.where("sound path");
  sound& n = b.snd;
  s.i64(n.pending);
  s.check(n.pending >= 0 && n.pending <= (1 << 16), "pending cycles out of range");
  s.f64(n.tickAcc);
  s.check(n.tickAcc >= 0 && n.tickAcc < (1 << 20), "sample position out of range");
  s.f64(n.sum);
  s.i64(n.n);
  s.check(n.n >= 0 && n.n <= (1 << 24), "tick count out of range");
  for (double& l : n.lp) s.f64(l);
  s.f64(n.hpX);
  s.f64(n.hpY);
  auto count = static_cast<uint32_t>(n.out.size());
  s.u32(count);
  s.check(count <= maxUndrained && count % 2 == 0, "undrained samples out of range");
  if constexpr (S::reading) {
    if (!s.Ok()) return;
    n.out.assign(count, 0.0f);
  }
  for (float& v : n.out) {
    s.f32(v);
    s.check(std::abs(v) <= 1, "a sample beyond full scale");
  }
  s.zeros(4 * static_cast<std::size_t>(maxUndrained - count));

  s.where("board");
  s.bytes(b.RAM);
  s.bytes(b.ColorRAM);
  s.bytes(b.VideoRAM);
  s.bytes(b.SpriteRAM[0]);
  s.bytes(b.SpriteRAM[1]);
  s.bytes(b.SoundRAM);
  s.u8(b.In0);
  s.u8(b.In1);
  s.u8(b.In2);
  s.u8(b.DSW0);
  s.u8(b.DSW1);
  s.u8(b.latch);
  s.flag(b.nmiEnable);
  s.u8(b.soundCmd);
  s.flag(b.soundIRQ);
  s.u16(b.Filter);
  s.check(b.Filter < 0x1000, "filter word wider than 12 bits");
  s.flag(b.Mute);
  s.u64(b.Frames);
  s.u64(b.frameMain);
  s.f64(b.frameSound);
}

// Both processors run up to targets measured from the frame counters; a state where
// they are far apart would have a frame run for ages.
std::string crossCheck(const Board& b) {
  if (b.Main.Cycles < b.frameMain || b.Main.Cycles - b.frameMain > 2 * mainPerFrame) {
    return "board: main processor cycles and frame start disagree";
  }
  const auto sc = static_cast<double>(b.Sound.Cycles);
  if (b.frameSound < 0 || sc + 2 < b.frameSound || sc > b.frameSound + 2 * soundPerFrame) {
    return "board: sound processor cycles and frame start disagree";
  }
  return {};
}

std::string read(Board& b, std::span<const uint8_t> data) {
  state::Reader r(data);
  serialize(r, b);
  if (!r.Ok()) return "state damaged: " + r.Error();
  if (r.Left() != 0) return "state damaged: the board section is longer than a board's state";
  return {};
}

}  // namespace

std::size_t StateSize() {
  static const std::size_t size = [] {
    auto scratch = std::make_unique<Board>(assets::ROMs{});
    std::vector<uint8_t> out;
    SaveState(*scratch, out);
    return out.size();
  }();
  return size;
}

std::size_t FileSize() { return state::HeaderSize(1) + StateSize() + state::checksumSize; }

std::string SaveState(const Board& b, std::vector<uint8_t>& out) {
  if (b.snd.out.size() > maxUndrained) {
    return "more than " + std::to_string(maxUndrained) + " sample values wait to be drained";
  }
  state::Writer w(out);
  // The writer only reads the fields; the shared field list takes them by reference.
  serialize(w, const_cast<Board&>(b));
  return {};
}

std::string LoadState(Board& b, std::span<const uint8_t> data) {
  auto scratch = std::make_unique<Board>(b.ROM);
  if (std::string err = read(*scratch, data); !err.empty()) return err;
  if (std::string err = crossCheck(*scratch); !err.empty()) return "state damaged: " + err;
  // The same bytes into the real board cannot fail now.
  return read(b, data);
}

std::string LoadTrusted(Board& b, std::span<const uint8_t> data) {
  if (data.size() != StateSize()) return "state damaged: a board section of the wrong size";
  return read(b, data);
}

std::string Snapshot(const Board& b, const state::Digest& roms, std::vector<uint8_t>& file,
                     std::span<const state::Section> extra) {
  std::vector<state::Section> sections(1 + extra.size());
  sections[0].Tag = stateTag;
  sections[0].Data.reserve(StateSize());
  if (std::string err = SaveState(b, sections[0].Data); !err.empty()) return err;
  std::copy(extra.begin(), extra.end(), sections.begin() + 1);
  state::Encode(roms, sections, file);
  return {};
}

Result<void> Restore(Board& b, const state::Digest& roms, std::span<const uint8_t> file) {
  const Result<state::Decoded> d = state::Decode(file, roms);
  if (!d.Ok()) return d.Error();
  const state::View* v = d.Value().Find(stateTag);
  if (v == nullptr) return Error(Fault::Malformed, "the state file holds no board");
  if (std::string err = LoadState(b, v->Data); !err.empty()) return Error(Fault::Malformed, err);
  return {};
}

}  // namespace zandik::board
