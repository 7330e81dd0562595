#include "machine/machine.h"

#include <algorithm>

#include "state/bytes.h"
#include "stats/state.h"

namespace zandik::machine {

namespace {

// The machine's own values as a state holds them, read into a scratch copy first.
struct ownState {
  int64_t coin = 0;
  padTracker pad;
  stats::Tracker tr;
};

template <class S>
void serializeWhole(S& s, ownState& o) {
  s.where("machine");
  s.i64(o.coin);
  s.check(o.coin >= 0 && o.coin <= coinPulse, "coin pulse out of range");
  Serialize(s, o.pad);
  stats::Serialize(s, o.tr);
}

// A player's state carries only the coin pulse.
template <class S>
void serializePlayer(S& s, int64_t& coin) {
  s.where("cabinet");
  s.i64(coin);
  s.check(coin >= 0 && coin <= coinPulse, "coin pulse out of range");
}

const state::View* find(std::span<const state::View> sections, uint32_t tag) {
  for (const state::View& v : sections) {
    if (v.Tag == tag) return &v;
  }
  return nullptr;
}

std::string readSection(const state::View& v, ownState& o) {
  state::Reader r(v.Data);
  if (v.Tag == playerTag) {
    serializePlayer(r, o.coin);
  } else {
    serializeWhole(r, o);
  }
  if (!r.Ok()) return "state damaged: " + r.Error();
  if (r.Left() != 0) {
    return v.Tag == playerTag ? "state damaged: the cabinet section is too long"
                              : "state damaged: the machine section is too long";
  }
  return {};
}

}  // namespace

Machine::Machine(const assets::ROMs& roms, const Options& o)
    : b_(board::New(roms)),
      gfx_(board::NewGfx(roms.PROM, roms.Tiles, roms.Sprites)),
      print_(state::Fingerprint(roms)),
      history_(o.RewindBudget, o.RewindFrames) {
  b_->SetRate(o.Rate);
  tr_.Attach(*b_);
  // The sound commands pass through here, so that a frame that does not count keeps
  // them from the tracker.
  b_->OnSound = [this](uint8_t command) {
    if (counting_) tr_.onSound(command);
  };
  powerOn_.reserve(board::StateSize());
  board::SaveState(*b_, powerOn_);
}

padState Machine::Pads(const padInput& in) { return pad_.step(in); }

void Machine::Input(const Controls& c) {
  const Inputs in = Compose(c, coin_);
  b_->In0 = in.In0;
  b_->In1 = in.In1;
  b_->In2 = in.In2;
}

void Machine::Release() { b_->In0 = b_->In1 = b_->In2 = 0xFF; }

void Machine::RunFrame(std::vector<float>& samples, Stats s) {
  board::Board& b = *b_;
  if (playing_) {
    const movieFrame& f = play_.Frames[played_++];
    for (int i = 0; i < f.Resets; ++i) b.Reset();
    b.In0 = f.In0;
    b.In1 = f.In1;
    b.In2 = f.In2;
    b.DSW0 = f.DSW0;
    b.DSW1 = f.DSW1;
    if (played_ == play_.Frames.size()) playing_ = false;
  } else if (recording_) {
    rec_.Frames.push_back({static_cast<uint8_t>(std::min<int64_t>(resets_, maxResetsPerFrame)), b.In0, b.In1,
                           b.In2, b.DSW0, b.DSW1});
  }
  resets_ = 0;
  counting_ = s == Stats::Counted;
  b.RunFrame();
  b.DrainSamples(samples);
  if (counting_) tr_.Frame();
  counting_ = true;
}

void Machine::Reset() {
  b_->Reset();
  ++resets_;
}

void Machine::AbandonGame() {
  Reset();
  tr_.Active = false;
}

void Machine::PowerOn() {
  board::Board& b = *b_;
  const uint8_t dsw0 = b.DSW0, dsw1 = b.DSW1;
  // The section was written by this board at construction: it reads back.
  board::LoadTrusted(b, powerOn_);
  b.DSW0 = dsw0;
  b.DSW1 = dsw1;
  coin_ = 0;
  tr_.Resync();
  playing_ = recording_ = false;
  resets_ = 0;
}

void Machine::ownSection(Kind k, state::Section& out) {
  out.Data.clear();
  state::Writer w(out.Data);
  if (k == Kind::Player) {
    out.Tag = playerTag;
    serializePlayer(w, coin_);
    return;
  }
  out.Tag = wholeTag;
  ownState o{coin_, pad_, tr_};
  serializeWhole(w, o);
}

std::string Machine::SaveState(Kind k, std::vector<uint8_t>& file) {
  own_.resize(1);
  ownSection(k, own_[0]);
  return board::Snapshot(*b_, print_, file, own_);
}

Result<void> Machine::LoadState(Kind k, std::span<const uint8_t> file) {
  const Result<state::Decoded> d = state::Decode(file, print_);
  if (!d.Ok()) return d.Error();
  return load(k, d.Value().Sections);
}

Result<void> Machine::load(Kind k, std::span<const state::View> sections) {
  constexpr Fault bad = Fault::Malformed;
  const state::View* brd = find(sections, board::stateTag);
  if (brd == nullptr) return Error(bad, "the state file holds no board");
  ownState o;
  const state::View* own = find(sections, k == Kind::Player ? playerTag : wholeTag);
  if (own == nullptr && k == Kind::Whole) return Error(bad, "the state file holds no machine section");
  if (own != nullptr) {
    if (std::string err = readSection(*own, o); !err.empty()) return Error(bad, err);
  }
  if (std::string err = board::LoadState(*b_, brd->Data); !err.empty()) return Error(bad, err);

  coin_ = o.coin;
  if (k == Kind::Player) {
    tr_.Resync();
    return {};
  }
  pad_ = o.pad;
  board::Board* watched = tr_.b;
  tr_ = o.tr;
  tr_.b = watched;
  return {};
}

bool Machine::StartRecording() {
  if (playing_) return false;
  rec_.Start.resize(2);
  rec_.Start[0].Tag = board::stateTag;
  rec_.Start[0].Data.clear();
  if (!board::SaveState(*b_, rec_.Start[0].Data).empty()) return false;
  ownSection(Kind::Player, rec_.Start[1]);
  rec_.Frames.clear();
  rec_.Frames.reserve(rewindFrames);
  resets_ = 0;
  recording_ = true;
  return true;
}

std::vector<uint8_t> Machine::StopRecording() {
  recording_ = false;
  return EncodeMovie(print_, rec_);
}

Result<void> Machine::PlayMovie(std::span<const uint8_t> file) {
  Result<movie> m = DecodeMovie(file, print_);
  if (!m.Ok()) return m.Error();
  std::vector<state::View> start;
  for (const state::Section& s : m.Value().Start) start.push_back({s.Tag, s.Data});
  if (Result<void> r = load(Kind::Player, start); !r.Ok()) return r;
  recording_ = false;
  play_ = std::move(m.Value());
  played_ = 0;
  playing_ = !play_.Frames.empty();
  return {};
}

bool Machine::StepBack() {
  if (!history_.back(*b_)) return false;
  tr_.Resync();
  return true;
}

}  // namespace zandik::machine
