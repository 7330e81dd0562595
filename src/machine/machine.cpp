/*
 * Drives one board through updates, states, movies and rewind. Loading a state decodes and checks
 * the file, reads the machine's own section into a scratch ownState, and only then loads the
 * board, so a refused section never reaches coin_, pad_ or tr_. RunFrame is where movies meet the
 * board: playback overwrites the input bytes and switches from the next movie frame, while
 * recording appends them, and a hash is stored or compared every hashEvery frames. takeEnd runs
 * before anything else changes the board, so a recording's last hash is of the board its last
 * frame left.
 */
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
  // Compose sets the pulse to coinPulse and only counts it down, so any value outside 0..coinPulse
  // marks a damaged state.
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

// The first section with the tag wins and later duplicates are ignored; null when no section
// matches.
const state::View* find(std::span<const state::View> sections, uint32_t tag) {
  for (const state::View& v : sections) {
    if (v.Tag == tag) return &v;
  }
  return nullptr;
}

// The tag picks the layout: a cabinet section holds only the coin, any other tag the whole
// machine. Bytes left after a clean read mean the section does not fit that layout, so it is
// refused like a read error.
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
      files_(state::FileDigest(roms)),
      rate_(o.Rate),
      history_(o.RewindBudget, o.RewindFrames) {
  b_->SetRate(o.Rate);
  tr_.Attach(*b_);
  // The sound commands pass through here, so that a frame that does not count keeps
  // them from the tracker.
  b_->OnSound = [this](uint8_t command) {
    if (counting_) tr_.onSound(command);
  };
  powerOn_.reserve(board::StateSize());
  // The board's state as built is saved once, so PowerOn can restore it without rebuilding the
  // board.
  board::SaveState(*b_, powerOn_);
  hashBuf_.reserve(board::StateSize());
  // -1 marks each assist kind as having no open stretch.
  open_.fill(-1);
}

padState Machine::Pads(const padInput& in) { return pad_.step(in); }

void Machine::Input(const Controls& c) {
  const Inputs in = Compose(c, coin_);
  b_->In0 = in.In0;
  b_->In1 = in.In1;
  b_->In2 = in.In2;
  held_ = c;
  // held_ keeps the controls without the drop, so reusing them later cannot restart the pulse
  // through Compose.
  held_.Coin = false;
  released_ = false;
}

void Machine::Release() {
  b_->In0 = b_->In1 = b_->In2 = 0xFF;
  // coin_ is left alone, so a running pulse resumes counting at the next Input.
  released_ = true;
}

void Machine::RunFrame(std::vector<float>& samples, Stats s) {
  board::Board& b = *b_;
  // Any new frame makes an earlier look-ahead picture stale, so Shown falls back to the board.
  shownAhead_ = 0;
  if (s == Stats::Ignored) {
    // A frame run only to look ahead, and taken back: the movie neither gives it
    // inputs nor holds it, and a recording's last hash is of the board before it.
    takeEnd();
    // With counting_ false the OnSound hook drops sound commands, and tr_.Frame is skipped.
    counting_ = false;
    b.RunFrame();
    b.DrainSamples(samples);
    counting_ = true;
    return;
  }
  if (playing_) {
    // played_ is advanced here, so after the frame it equals the count of movie frames applied,
    // the number hash checkpoints carry.
    const movieFrame& f = play_.Frames[played_++];
    for (int i = 0; i < f.Resets; ++i) b.Reset();
    b.In0 = f.In0;
    b.In1 = f.In1;
    b.In2 = f.In2;
    b.DSW0 = f.DSW0;
    b.DSW1 = f.DSW1;
    if (played_ == play_.Frames.size()) playing_ = false;
  } else if (recording_) {
    // Resets since the last frame are clamped to fit the byte field; the inputs stored are the
    // board's as this frame is about to read them.
    rec_.Frames.push_back({static_cast<uint8_t>(std::min<int64_t>(resets_, maxResetsPerFrame)), b.In0, b.In1,
                           b.In2, b.DSW0, b.DSW1});
  }
  resets_ = 0;
  b.RunFrame();
  b.DrainSamples(samples);
  tr_.Frame();
  if (recording_) {
    const std::size_t n = rec_.Frames.size();
    // Each open assist stretch is extended so that it ends at the new frame count.
    for (const int i : open_) {
      if (i >= 0) rec_.Header->Assists[static_cast<std::size_t>(i)].To = static_cast<uint32_t>(n);
    }
    // For example, frame n = 2 * hashEvery gets a stored hash; on other frames endTaken_ stays
    // false and takeEnd hashes the end later.
    endTaken_ = n % hashEvery == 0;
    if (endTaken_) rec_.Hashes.push_back({static_cast<uint32_t>(n), hashNow()});
  } else if (checking_) {
    checkReplay();
  }
}

void Machine::checkReplay() {
  // Only the next expected checkpoint is compared, and only once played_ has reached its frame.
  // After the first mismatch, departed_ holds its frame and matched_ stops growing.
  if (nextCheck_ >= play_.Hashes.size() || play_.Hashes[nextCheck_].Frame != played_) return;
  const bool same = hashNow() == play_.Hashes[nextCheck_].Hash;
  ++nextCheck_;
  if (same && departed_ == 0) {
    ++matched_;
  } else if (departed_ == 0) {
    departed_ = played_;
  }
}

void Machine::Reset() {
  // The end hash is taken first, so it is of the board before the reset changes it.
  takeEnd();
  b_->Reset();
  ++resets_;
  shownAhead_ = 0;
}

void Machine::AbandonGame() {
  Reset();
  tr_.Active = false;
}

void Machine::PowerOn() {
  board::Board& b = *b_;
  // The DIP switches are read before the power-on section overwrites them and are put back after
  // it.
  const uint8_t dsw0 = b.DSW0, dsw1 = b.DSW1;
  // The section was written by this board at construction: it reads back.
  board::LoadTrusted(b, powerOn_);
  b.DSW0 = dsw0;
  b.DSW1 = dsw1;
  coin_ = 0;
  tr_.Resync();
  // An unfinished recording is dropped here without its end hash.
  playing_ = recording_ = false;
  resets_ = 0;
  shownAhead_ = 0;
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
  // Copies go into ownState because the shared serializer takes non-const references.
  ownState o{coin_, pad_, tr_};
  serializeWhole(w, o);
}

std::string Machine::SaveState(Kind k, std::vector<uint8_t>& file) {
  // own_ keeps one section across calls so its storage is reused.
  own_.resize(1);
  ownSection(k, own_[0]);
  return board::Snapshot(*b_, print_, file, own_);
}

Result<void> Machine::LoadState(Kind k, std::span<const uint8_t> file) {
  const Result<state::Decoded> d = state::Decode(file, print_);
  if (!d.Ok()) return d.Error();
  // This runs only after decoding has succeeded and before load can touch the board.
  takeEnd();
  return load(k, d.Value().Sections);
}

Result<void> Machine::load(Kind k, std::span<const state::View> sections) {
  constexpr Fault bad = Fault::Malformed;
  const state::View* brd = find(sections, board::stateTag);
  if (brd == nullptr) return Error(bad, "the state file holds no board");
  // o stays default-built when a player's state has no cabinet section, so coin_ becomes 0.
  ownState o;
  const state::View* own = find(sections, k == Kind::Player ? playerTag : wholeTag);
  if (own == nullptr && k == Kind::Whole) return Error(bad, "the state file holds no machine section");
  if (own != nullptr) {
    if (std::string err = readSection(*own, o); !err.empty()) return Error(bad, err);
  }
  // The board loads only after the own section has been read without error.
  if (std::string err = board::LoadState(*b_, brd->Data); !err.empty()) return Error(bad, err);
  shownAhead_ = 0;

  coin_ = o.coin;
  if (k == Kind::Player) {
    // A player's state leaves the pad logic and the tracker's counts alone, and the tracker only
    // resyncs to the loaded board.
    tr_.Resync();
    return {};
  }
  pad_ = o.pad;
  // Assigning the loaded tracker would replace the board it watches, so this machine's board
  // pointer is kept across the copy.
  board::Board* watched = tr_.b;
  tr_ = o.tr;
  tr_.b = watched;
  return {};
}

bool Machine::StartRecording(const recording& r) {
  if (playing_) return false;
  if (r.Begins == Start::PowerOn) PowerOn();
  // The movie's start is the board section plus the cabinet section, the layout PlayMovie later
  // loads as a player's state.
  rec_.Start.resize(2);
  rec_.Start[0].Tag = board::stateTag;
  rec_.Start[0].Data.clear();
  if (!board::SaveState(*b_, rec_.Start[0].Data).empty()) return false;
  ownSection(Kind::Player, rec_.Start[1]);
  rec_.Frames.clear();
  rec_.Frames.reserve(rewindFrames);
  rec_.Hashes.clear();
  rec_.Hashes.reserve(rewindFrames / hashEvery);
  movieHeader& h = rec_.Header.emplace();
  h.Begins = r.Begins;
  h.Program = r.Program;
  h.Version = r.Version;
  h.Revision = r.Revision;
  h.Rate = static_cast<uint32_t>(rate_);
  h.DSW0 = b_->DSW0;
  h.DSW1 = b_->DSW1;
  h.View = r.View;
  h.Plus = r.Plus;
  h.ROMs = files_;
  open_.fill(-1);
  // No frame has run yet, so there is no end hash to take.
  endTaken_ = true;
  resets_ = 0;
  recording_ = true;
  return true;
}

void Machine::takeEnd() {
  if (!recording_ || endTaken_) return;
  endTaken_ = true;
  const std::size_t n = rec_.Frames.size();
  if (n == 0) return;
  // Since the last frame a front end may have set the next frame's inputs or flipped
  // a switch: the hash is of the board as that frame left it.
  board::Board& b = *b_;
  const movieFrame& last = rec_.Frames.back();
  const movieFrame now{0, b.In0, b.In1, b.In2, b.DSW0, b.DSW1};
  // Inputs and switches are swapped to the last frame's values only while hashing, so changes made
  // since that frame stay out of the hash.
  b.In0 = last.In0, b.In1 = last.In1, b.In2 = last.In2, b.DSW0 = last.DSW0, b.DSW1 = last.DSW1;
  end_ = {static_cast<uint32_t>(n), hashNow()};
  b.In0 = now.In0, b.In1 = now.In1, b.In2 = now.In2, b.DSW0 = now.DSW0, b.DSW1 = now.DSW1;
}

std::vector<uint8_t> Machine::StopRecording() {
  takeEnd();
  // When the frame count is a multiple of hashEvery, RunFrame already stored this hash. Otherwise
  // end_ is appended, so a movie with frames always ends on a hash.
  if (rec_.Frames.size() % hashEvery != 0) rec_.Hashes.push_back(end_);
  recording_ = false;
  open_.fill(-1);
  return EncodeMovie(print_, rec_);
}

void Machine::Assisted(const assists& a) {
  if (!recording_) return;
  std::vector<assist>& log = rec_.Header->Assists;
  const auto frame = static_cast<uint32_t>(rec_.Frames.size());
  auto close = [&](Assist kind) { open_[static_cast<std::size_t>(kind)] = -1; };
  // The stretch of this kind, opened when none is.
  auto stretch = [&](Assist kind, uint8_t depth) -> assist& {
    int& i = open_[static_cast<std::size_t>(kind)];
    // A stretch stays open only at the same depth; a changed run-ahead depth starts a new log
    // entry.
    if (i >= 0 && log[static_cast<std::size_t>(i)].Depth != depth) i = -1;
    if (i < 0) {
      i = static_cast<int>(log.size());
      // A new stretch begins and ends at the current frame count; RunFrame moves its end forward
      // as frames run.
      log.push_back({kind, depth, frame, frame, 0});
    }
    return log[static_cast<std::size_t>(i)];
  };
  if (a.Paused) {
    ++stretch(Assist::Pause, 0).Updates;
    // Frame advance is one stretch for as long as the pause it happens in; it counts
    // the frames advanced.
    if (a.Advance) ++stretch(Assist::Advance, 0).Updates;
  } else {
    close(Assist::Pause);
    close(Assist::Advance);
  }
  // Fast-forward while paused counts as a pause only.
  if (a.Fast && !a.Paused) {
    ++stretch(Assist::FastForward, 0).Updates;
  } else {
    close(Assist::FastForward);
  }
  if (a.RunAhead > 0) {
    ++stretch(Assist::RunAhead, std::min(a.RunAhead, maxAssistDepth)).Updates;
  } else {
    close(Assist::RunAhead);
  }
}

Result<void> Machine::PlayMovie(std::span<const uint8_t> file) {
  Result<movie> m = DecodeMovie(file, print_, files_);
  if (!m.Ok()) return m.Error();
  std::vector<state::View> start;
  // The views point into m, which is moved into play_ only after load has succeeded.
  for (const state::Section& s : m.Value().Start) start.push_back({s.Tag, s.Data});
  if (Result<void> r = load(Kind::Player, start); !r.Ok()) return r;
  recording_ = false;
  play_ = std::move(m.Value());
  played_ = 0;
  // A movie with no frames is accepted but does not start playing.
  playing_ = !play_.Frames.empty();
  // A movie without a header, or one recorded at another output rate, is not checked.
  checking_ = play_.Header && play_.Header->Rate == static_cast<uint32_t>(rate_);
  nextCheck_ = matched_ = departed_ = 0;
  return {};
}

bool Machine::StepBack() {
  // The end hash is taken before the history puts back an earlier board.
  takeEnd();
  if (!history_.back(*b_)) return false;
  shownAhead_ = 0;
  tr_.Resync();
  return true;
}

}  // namespace zandik::machine
