// Save-state slots, rewind and input movies: the cabinet's side of machine snapshots.
//
// Slots: ten, 0 to 9, files "state<N>.zst" with a half-size PNG of the upright picture
// "state<N>.png" beside them, in the "states" folder of the configuration folder. A
// state holds the board and the cabinet's coin pulse ("CABN"). Rewind: the history
// keeps the board after each played update; while the rewind control is held each
// update steps one back, silently. Movies: "movies/movie-<time>.zmv", see movie.h.
// Every replacement of the board's state tells the tracker, so that it counts no game
// by itself and marks the one in progress as assisted.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "board/state.h"
#include "board/video.h"
#include "cabinet/cabinet.h"
#include "image/png.h"
#include "persist/persist.h"
#include "persist/utf8path.h"
#include "state/bytes.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t cabinetTag = state::Tag("CABN");

std::string slotText(int slot, std::string_view what) {
  std::string s = "STATE ";
  s += static_cast<char>('0' + slot);
  s += ' ';
  s += what;
  return s;
}

// The upright picture at half size, each pixel the mean of four.
image::RGBA thumbnail(const image::RGBA& up) {
  image::RGBA t(up.Width() / 2, up.Height() / 2);
  for (int y = 0; y < t.Height(); ++y) {
    for (int x = 0; x < t.Width(); ++x) {
      int sum[4] = {};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const image::Color c = up.At(2 * x + dx, 2 * y + dy);
          sum[0] += c.R, sum[1] += c.G, sum[2] += c.B, sum[3] += c.A;
        }
      }
      t.Set(x, y, {static_cast<uint8_t>(sum[0] / 4), static_cast<uint8_t>(sum[1] / 4),
                   static_cast<uint8_t>(sum[2] / 4), static_cast<uint8_t>(sum[3] / 4)});
    }
  }
  return t;
}

}  // namespace

state::Section Cabinet::cabinetSection() const {
  state::Section s{cabinetTag, {}};
  state::Writer w(s.Data);
  w.i64(coin);
  return s;
}

fs::path Cabinet::stateFile(int n, std::string_view ext) const {
  const fs::path dir = configFile("states");
  if (dir.empty()) return {};
  return dir / ("state" + std::to_string(n) + std::string(ext));
}

void Cabinet::updateStates() {
  if (pressed(act::PrevSlot) || pressed(act::NextSlot)) {
    slot = (slot + (pressed(act::NextSlot) ? 1 : stateSlots - 1)) % stateSlots;
    say(slotText(slot, "SELECTED"));
  }
  if (pressed(act::SaveState)) saveSlot();
  if (pressed(act::LoadState)) loadSlot();
  if (pressed(act::RecordMovie)) toggleRecording();
}

void Cabinet::saveSlot() {
  const fs::path file = stateFile(slot, ".zst");
  const state::Section cab = cabinetSection();
  if (file.empty() || !persist::MakeDirs(persist::Utf8FromPath(file.parent_path()), 0755).empty() ||
      !board::Snapshot(*b, romPrint, stateBuf, std::span(&cab, 1)).empty()) {
    say(slotText(slot, "NOT SAVED"));
    return;
  }
  b->Render(*gfx, raw);
  board::Rotate(raw, up);
  // The picture first: a state never stands beside the picture of an older one.
  const fs::path png = stateFile(slot, ".png");
  const fs::path tmp = png.string() + ".tmp";
  std::error_code ec;
  if (image::WritePNG(tmp.string(), thumbnail(up)).empty()) fs::rename(tmp, png, ec);
  fs::remove(tmp, ec);
  const std::string err = persist::WriteFileAtomic(
      persist::Utf8FromPath(file),
      std::string_view(reinterpret_cast<const char*>(stateBuf.data()), stateBuf.size()), 0644);
  say(slotText(slot, err.empty() ? "SAVED" : "NOT SAVED"));
}

std::string Cabinet::loadState(std::span<const uint8_t> file, state::Fault* kind) {
  const state::Decoded d = state::Decode(file, romPrint);
  if (kind != nullptr) *kind = d.Kind;
  if (d.Kind != state::Fault::None) return d.Error;
  if (kind != nullptr) *kind = state::Fault::Malformed;
  const state::View* brd = d.Find(board::stateTag);
  if (brd == nullptr) return "the state file holds no board";
  int64_t pulse = 0;
  if (const state::View* cab = d.Find(cabinetTag)) {
    state::Reader r(cab->Data);
    r.where("cabinet");
    r.i64(pulse);
    r.check(pulse >= 0 && pulse <= coinPulse, "coin pulse out of range");
    if (!r.Ok()) return "state damaged: " + r.Error();
    if (r.Left() != 0) return "state damaged: the cabinet section is too long";
  }
  if (std::string err = board::LoadState(*b, brd->Data); !err.empty()) return err;
  if (kind != nullptr) *kind = state::Fault::None;
  coin = pulse;
  tr->Resync();
  // The DIP banks came with the state; the settings follow what is in effect.
  saveSettings();
  return {};
}

void Cabinet::loadSlot() {
  const fs::path file = stateFile(slot, ".zst");
  std::string text;
  if (file.empty() || !persist::ReadFile(persist::Utf8FromPath(file), text)) {
    say(slotText(slot, "EMPTY"));
    return;
  }
  state::Fault kind = state::Fault::None;
  const std::string err =
      loadState(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &kind);
  if (err.empty()) {
    playing = false;
    if (recording) toggleRecording();
    say(slotText(slot, "LOADED"));
  } else if (kind == state::Fault::OtherROMs) {
    say(slotText(slot, "IS FOR OTHER ROMS"));
  } else {
    say(slotText(slot, "IS DAMAGED"));
  }
}

bool Cabinet::rewindStep(bool held) {
  if (!held) return false;
  // A recording ends where play stops going forward; a movie being played gives up.
  if (recording) toggleRecording();
  playing = false;
  if (history.back(*b)) tr->Resync();
  say("REWIND");
  // Silence for the update, and the sound fades back in when play resumes.
  samples.assign(static_cast<size_t>(std::max(1, cf.rate / 60)) * 2, 0.0f);
  ring->write(samples);
  cf.lastL = cf.lastR = 0;
  cf.fadeIn = true;
  return true;
}

// ---- movies ----

void Cabinet::toggleRecording() {
  if (recording) {
    recording = false;
    say(saveMovie().empty() ? "MOVIE SAVED" : "MOVIE NOT SAVED");
    return;
  }
  if (playing) return;
  rec.Start.assign(1, state::Section{board::stateTag, {}});
  if (!board::SaveState(*b, rec.Start[0].Data).empty()) return;
  rec.Start.push_back(cabinetSection());
  rec.Frames.clear();
  rec.Frames.reserve(rewindFrames);
  resets = 0;
  recording = true;
  say("RECORDING");
}

std::string Cabinet::saveMovie() {
  const fs::path dir = configFile("movies");
  if (dir.empty()) return "no configuration folder";
  if (std::string err = persist::MakeDirs(persist::Utf8FromPath(dir), 0755); !err.empty()) return err;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm tm = persist::LocalTime(now);
  char name[64];
  std::strftime(name, sizeof name, "movie-%Y%m%d-%H%M%S", &tm);
  fs::path file = dir / (std::string(name) + ".zmv");
  for (int i = 2; fs::exists(file); ++i) file = dir / (std::string(name) + "-" + std::to_string(i) + ".zmv");
  const std::vector<uint8_t> bytes = EncodeMovie(romPrint, rec);
  lastMovie = file;
  return persist::WriteFileAtomic(persist::Utf8FromPath(file),
                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
}

std::string Cabinet::playMovie(std::span<const uint8_t> file) {
  movie m;
  const movieError e = DecodeMovie(file, romPrint, m);
  if (!e.Ok()) return e.Error;
  std::vector<uint8_t> start = state::Encode(romPrint, m.Start);
  if (std::string err = loadState(start, nullptr); !err.empty()) return err;
  recording = false;
  play = std::move(m);
  played = 0;
  playing = !play.Frames.empty();
  return {};
}

void Cabinet::resetBoard() {
  b->Reset();
  ++resets;
}

void Cabinet::boardFrame() {
  if (playing) {
    const movieFrame& f = play.Frames[played++];
    for (int i = 0; i < f.Resets; ++i) b->Reset();
    b->In0 = f.In0;
    b->In1 = f.In1;
    b->In2 = f.In2;
    b->DSW0 = f.DSW0;
    b->DSW1 = f.DSW1;
    if (played == play.Frames.size()) playing = false;
  } else if (recording) {
    rec.Frames.push_back({static_cast<uint8_t>(std::min<int64_t>(resets, maxResetsPerFrame)), b->In0, b->In1,
                          b->In2, b->DSW0, b->DSW1});
  }
  resets = 0;
  b->RunFrame();
}

}  // namespace zandik::cabinet
