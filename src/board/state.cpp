#include "board/state.h"

#include <algorithm>
#include <cmath>

#include "ay8910/state.h"
#include "state/bytes.h"
#include "z80/state.h"

namespace zandik::board {

namespace {

// What the sound path's arithmetic (sound.cpp) can leave in its state, with every chip
// level in 0 ... 1; a state beyond it would play noise no program can make.
//
// - A low-pass step is lp + (in - lp) x alpha with 0 < alpha <= 1: a weighted mean of
//   the state and the input. Each rounding is monotonic and 0 and 1 are doubles, so the
//   rounded step never leaves 0 ... 1 either when both start there; from its start at 0
//   a state stays within 0 ... 1 for good (flushing tiny values to 0 keeps it there).
// - The averaging sum adds six such states a tick, so after n ticks it is at most 6 n,
//   and the average x = sum / n x 0.6 at most maxAverage (6 x 0.6 as doubles round it).
// - The high-pass y = k y' + (x - x'), with x' and y' the previous input and output and
//   0 < k < 1 at any rate. Written for z = y - x it reads z = k z' + (1 - k)(-x'): a
//   low-pass of -x, so z stays between its start 0 and -maxAverage. The output lies
//   at most maxAverage below its input and never above it. Rounding adds a few units
//   in the last place of 3.6 a sample, which the pole carries on for about 1 / (1 - k)
//   samples: below 1e-7 even at the highest rate a program can set (2^31 a second).
// - The fractional sample position counts ticks toward the next sample and gives one up
//   once it reaches a step (ticks per sample, never below one tick), so it stays below
//   one step. A state from a host at another rate may hold a position below that
//   host's step; it plays on with at most a few samples early. The tick count runs
//   alongside it from 0.
// - A batch of T ticks makes room for (position + T) / step + 2 samples before it runs
//   (runEvents). It writes one each time the position reaches a step and takes the step
//   off, and the position never drops below 0, so it writes at most (position + T) /
//   step samples, give or take the roundings of 2 T additions (together far below one
//   sample): the room holds them for any position. What the bound adds is that the room,
//   and the burst of samples a loaded position gives, stay within the frame's own plus
//   the position's whole steps (at most six at 48,000 a second); a position of 1e308
//   would ask for more memory than exists.
// - Pending sound cycles become ticks as soon as they reach syncThreshold.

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
  s.check(n.pending >= 0 && n.pending < syncThreshold, "pending cycles out of range");
  s.f64(n.tickAcc);
  s.check(n.tickAcc >= 0 && n.tickAcc < std::max(n.perSamp, longestStep),
          "sample position beyond one output step");
  s.f64(n.sum);
  s.i64(n.n);
  s.check(n.n >= 0 && static_cast<double>(n.n) <= n.tickAcc + 0.5, "tick count beyond the sample position");
  s.check(!std::signbit(n.sum) && n.sum <= 6 * static_cast<double>(n.n), "averaging sum out of range");
  for (double& l : n.lp) {
    s.f64(l);
    s.check(!std::signbit(l) && l <= 1, "low-pass state outside 0 ... 1");
  }
  s.f64(n.hpX);
  s.check(!std::signbit(n.hpX) && n.hpX <= maxAverage, "high-pass input out of range");
  s.f64(n.hpY);
  s.check(n.hpY - n.hpX >= -maxAverage - highPassSlack && n.hpY - n.hpX <= highPassSlack,
          "high-pass state out of range");
  auto count = static_cast<uint32_t>(n.out.size());
  s.u32(count);
  s.check(count <= maxUndrained && count % 2 == 0, "undrained samples out of range");
  if constexpr (S::reading) {
    if (!s.Ok()) return;
    n.out.assign(count, 0.0f);
  }
  for (std::size_t i = 0; i < n.out.size(); ++i) {
    float& v = n.out[i];
    s.f32(v);
    s.check(std::abs(v) <= 1, "a sample beyond full scale");
    if (i % 2 == 1) s.check(v == n.out[i - 1], "a stereo pair whose halves differ");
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
  s.check(b.nmiEnable == ((b.latch & 0x01) != 0) && b.Mute == ((b.latch & 0x04) != 0),
          "the latch and the NMI enable and mute it drives disagree");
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
  // The checks measure the sample position against this board's output step.
  scratch->SetRate(static_cast<int>(b.snd.rate));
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
