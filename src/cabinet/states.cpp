// Save-state slots, rewind and input movies: the cabinet's side of the machine's
// states (machine/machine.h), that is the keys, the files and the toasts.
//
// Slots: ten, 0 to 9, files "state<N>.zst" with a half-size PNG of the upright picture
// "state<N>.png" beside them, in the "states" folder of the configuration folder. A
// slot holds a player's state (machine::Kind::Player). Rewind: while the rewind
// control is held each update steps the machine one update back, silently (the
// comforts fade the sound back in). Movies:
// "movies/movie-<time>.zmv" (machine/movie.h). The DIP banks come with a loaded state,
// so the settings are saved after every load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "cabinet/cabinet.h"
#include "image/png.h"
#include "persist/persist.h"
#include "persist/utf8path.h"
#include "present/present.h"
#include "version/version.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;

namespace {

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

fs::path Cabinet::stateFile(int n, std::string_view ext) const {
  const fs::path dir = configFile("states");
  if (dir.empty()) return {};
  return dir / ("state" + std::to_string(n) + std::string(ext));
}

void Cabinet::stateKeys() {
  if (k.pressed(act::PrevSlot) || k.pressed(act::NextSlot)) {
    slot = (slot + (k.pressed(act::NextSlot) ? 1 : stateSlots - 1)) % stateSlots;
    say(slotText(slot, "SELECTED"));
  }
  if (k.pressed(act::SaveState)) saveSlot();
  if (k.pressed(act::LoadState)) loadSlot();
  if (k.pressed(act::RecordMovie)) toggleRecording();
}

void Cabinet::saveSlot() {
  const fs::path file = stateFile(slot, ".zst");
  if (file.empty() || !persist::MakeDirs(persist::Utf8FromPath(file.parent_path()), 0755).empty() ||
      !m->SaveState(machine::Kind::Player, stateBuf).empty()) {
    say(slotText(slot, "NOT SAVED"));
    return;
  }
  image::RGBA& up = d.classic();
  present::Classic(m->Board(), m->Gfx(), up);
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

void Cabinet::loadSlot() {
  const fs::path file = stateFile(slot, ".zst");
  std::string text;
  const Result<void> read = file.empty() ? Result<void>(Error(Fault::Missing, "no configuration folder"))
                                         : persist::ReadFile(persist::Utf8FromPath(file), text, persist::StateFileLimit);
  if (!read.Ok() && read.Error().Kind == Fault::Missing) {
    say(slotText(slot, "EMPTY"));
    return;
  }
  const Result<void> r =
      read.Ok() ? m->LoadState(machine::Kind::Player, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
                : read;
  if (r.Ok()) {
    saveSettings();
    m->StopPlaying();
    if (m->Recording()) toggleRecording();
    say(slotText(slot, "LOADED"));
    return;
  }
  // The toast stays short; the exact reason goes to the log.
  std::fprintf(stderr, "zandik: %s: not loaded: %s\n", persist::Echo(persist::Utf8FromPath(file), 160).c_str(),
               r.Error().Text.c_str());
  say(slotText(slot, r.Error().Kind == Fault::OtherROMs ? "IS FOR OTHER ROMS" : "IS DAMAGED"));
}

void Cabinet::stepBack() {
  // A recording ends where play stops going forward; a movie being played gives up.
  if (m->Recording()) toggleRecording();
  m->StopPlaying();
  m->StepBack();
  say("REWIND");
  cf.silence(*ring_, samples);
}

// ---- movies ----

machine::recording Cabinet::recordingFrom(machine::Start s) const {
  machine::recording r;
  r.Begins = s;
  r.Program = program;
  r.Version = version::Number;
  r.Revision = version::Revision;
  r.View = static_cast<uint8_t>(view_);
  r.Plus = plus_;
  return r;
}

void Cabinet::toggleRecording() {
  if (m->Recording()) {
    say(saveMovie().Ok() ? "MOVIE SAVED" : "MOVIE NOT SAVED");
    return;
  }
  if (m->StartRecording(recordingFrom(machine::Start::State))) say("RECORDING");
}

bool Cabinet::recordFromPowerOn(const fs::path& file) {
  // A recording under way ends first and is written, without a toast.
  if (m->Recording()) static_cast<void>(saveMovie());
  if (!m->StartRecording(recordingFrom(machine::Start::PowerOn))) return false;
  recordTo = file;
  return true;
}

std::string Cabinet::endRecording() {
  if (!m->Recording()) return {};
  const Result<void> saved = saveMovie();
  say(saved.Ok() ? "MOVIE SAVED" : "MOVIE NOT SAVED");
  return saved.Ok() ? std::string() : saved.Error().Text;
}

Result<void> Cabinet::saveMovie() {
  const std::vector<uint8_t> bytes = m->StopRecording();
  if (!recordTo.empty()) {
    // The file named on the command line takes this recording; F9 makes the next
    // ones in the movies folder.
    movieFile = std::exchange(recordTo, {});
  } else {
    const fs::path dir = configFile("movies");
    if (dir.empty()) return Error("no configuration folder");
    if (std::string err = persist::MakeDirs(persist::Utf8FromPath(dir), 0755); !err.empty()) return Error(err);
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm tm = persist::LocalTime(now);
    char name[64];
    std::strftime(name, sizeof name, "movie-%Y%m%d-%H%M%S", &tm);
    fs::path file = dir / (std::string(name) + ".zmv");
    for (int i = 2; fs::exists(file); ++i) file = dir / (std::string(name) + "-" + std::to_string(i) + ".zmv");
    movieFile = file;
  }
  if (std::string err = persist::WriteFileAtomic(
          persist::Utf8FromPath(movieFile),
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
      !err.empty()) {
    return Error(err);
  }
  return {};
}

Result<void> Cabinet::playMovie(std::span<const uint8_t> file) {
  Result<void> r = m->PlayMovie(file);
  if (r.Ok()) saveSettings();
  return r;
}

}  // namespace zandik::cabinet
