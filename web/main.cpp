// Zandik in a web page: the program entry of the WebAssembly build.
//
// As on the desktop, the command line (here the page's list of zips) becomes the
// cabinet's arguments and the game runs in the SDL platform's loop; but a page keeps
// running when the game ends and can be handed another ROM set, so the loop runs
// without holding the thread (sdl::RunInBrowser) and what the desktop shows in the ROM
// problem window goes to the page (web/site/page.js) instead. The page calls the
// functions below through the module's exports.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "cabinet/roms.h"
#include "entry.h"
#include "persist/utf8path.h"
#include "platform/sdl/sdl.h"

// Tells the page (Module.zandikEvent) what happened: "started", "problem" with the ROM
// problem text, "failed" with why the program cannot run, "ended" with the loop's
// error, if any.
// clang-format off
EM_JS(void, pageEvent, (const char* what, const char* text), {
  if (Module['zandikEvent']) Module['zandikEvent'](UTF8ToString(what), UTF8ToString(text));
});
// clang-format on

namespace {

using namespace zandik;

// The game the loop runs: the current ROM set's, which a new set replaces while the
// loop goes on. Each update's time is kept, for the page's speed check.
class Current final : public platform::Game {
 public:
  platform::Status Update() override {
    if (!game || count_ >= holdAt) return platform::Status::Continue();
    const double t0 = emscripten_get_now();
    platform::Status s = game->Update();
    times_[static_cast<size_t>(count_ % times_.size())] = emscripten_get_now() - t0;
    count_++;
    return s;
  }
  void Draw(platform::Image& screen) override {
    if (game) game->Draw(screen);
  }
  platform::Size Layout(int w, int h) override { return game ? game->Layout(w, h) : platform::Size{w, h}; }

  // Runs g from its first update on.
  void restart(platform::Game* g) {
    game = g;
    count_ = 0;
    holdAt = INT64_MAX;
  }

  // Updates timed so far, and the time of one of the last times_.size() of them.
  int64_t count() const { return count_; }
  double time(int64_t i) const {
    if (i < 0 || i >= count_ || count_ - i > static_cast<int64_t>(times_.size())) return -1;
    return times_[static_cast<size_t>(i % static_cast<int64_t>(times_.size()))];
  }

  platform::Game* game = nullptr;
  // The game stands still once this many updates have run (the page's tests compare
  // the picture then with the headless runner's after as many updates).
  int64_t holdAt = INT64_MAX;

 private:
  std::array<double, 16384> times_{};
  int64_t count_ = 0;
};

struct Page {
  std::unique_ptr<platform::Platform> platform;
  app::Program prog;
  Current current;
  bool running = false;
  std::vector<std::string> zips;  // the set being played
  std::string answer;             // the text the last exported call returned
};
Page* page = nullptr;  // lives as long as the page

void tellPage(const char* what, const std::string& text) { pageEvent(what, text.c_str()); }

void closeProgram() {
  page->current.game = nullptr;
  if (page->prog.Close) page->prog.Close();
  page->prog = {};
}

void loopEnded(std::optional<std::string> err) {
  page->running = false;
  closeProgram();
  if (err) std::cerr << app::LogLine(*err, std::time(nullptr)) << '\n';
  tellPage("ended", err ? *err : "");
}

// Plays the ROM set in zips: the running game is closed and the new one started, or,
// when the set cannot be loaded, nothing changes and the ROM problem text is returned.
std::string play(const std::vector<std::string>& zips, bool classic, bool plus) {
  std::vector<std::filesystem::path> paths;
  for (const std::string& z : zips) paths.push_back(persist::PathFromUtf8(z));
  if (!paths.empty()) {
    // Checked before the running game is closed, so that a broken set loses nothing.
    auto roms = assets::Load(paths);
    if (!roms) return cabinet::romProblem(roms.Error(), paths);
  }
  closeProgram();
  app::Args args;
  args.Zips = zips;
  args.Classic = classic;
  args.Plus = plus;
  auto made = app::NewProgram(*page->platform, args);
  if (!made) {
    std::cerr << app::LogLine(made.Error().Text, std::time(nullptr)) << '\n';
    return made.Error().Text;
  }
  page->prog = std::move(made.Value());
  page->current.restart(page->prog.Game.get());
  page->zips = zips;
  if (!page->running) {
    page->running = true;
    page->platform->SetWindowTitle("Zandik");
    page->platform->SetWindowSize(1194, 672);
    page->platform->SetWindowResizable(true);
    page->platform->SetUpdatesPerSecond(60);
    platform::sdl::RunInBrowser(*page->platform, page->current, loopEnded);
  }
  return "";
}

std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text != nullptr ? text : "");
  for (std::string l; std::getline(in, l);) {
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

}  // namespace

extern "C" {

// Plays the zips named one a line (in the order read: the later wins); "" when the
// set plays, otherwise the text of what is wrong with it.
EMSCRIPTEN_KEEPALIVE const char* zandik_play(const char* zips) {
  page->answer = play(lines(zips), false, false);
  return page->answer.c_str();
}

// The set last played, one zip a line.
EMSCRIPTEN_KEEPALIVE const char* zandik_zips() {
  page->answer.clear();
  for (const std::string& z : page->zips) page->answer += z + "\n";
  return page->answer.c_str();
}

// Writes the statistics and the settings now (the page is being hidden or left).
EMSCRIPTEN_KEEPALIVE void zandik_save() {
  if (auto* c = dynamic_cast<cabinet::Cabinet*>(page->prog.Game.get())) c->Save();
}

// The updates timed so far and the time in milliseconds of update i (one of the last
// 16384; -1 for others).
EMSCRIPTEN_KEEPALIVE double zandik_update_count() { return static_cast<double>(page->current.count()); }
EMSCRIPTEN_KEEPALIVE double zandik_update_time(double i) { return page->current.time(static_cast<int64_t>(i)); }

// Whether a game is in progress on the board (the statistics tracker's view).
EMSCRIPTEN_KEEPALIVE int zandik_in_game() {
  auto* c = dynamic_cast<cabinet::Cabinet*>(page->prog.Game.get());
  return c != nullptr && c->machine().Tracker().Active ? 1 : 0;
}

// Whether the DIP switch editor is open.
EMSCRIPTEN_KEEPALIVE int zandik_editor_open() {
  auto* c = dynamic_cast<cabinet::Cabinet*>(page->prog.Game.get());
  return c != nullptr && c->editorOpen() ? 1 : 0;
}

// Stops the game once n updates have run, for a test to look at (n < 0: goes on).
EMSCRIPTEN_KEEPALIVE void zandik_hold_at(double n) {
  page->current.holdAt = n < 0 ? INT64_MAX : static_cast<int64_t>(n);
}

}  // extern "C"

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
  const app::Args args = app::ParseArgs(words);

  page = new Page;
  auto made = platform::sdl::New();
  if (!made) {
    std::cerr << app::LogLine(made.Error().Text, std::time(nullptr)) << '\n';
    tellPage("failed", made.Error().Text);
    return 1;
  }
  page->platform = std::move(made.Value());
  if (std::string err = play(args.Zips, args.Classic, args.Plus); !err.empty()) {
    std::cerr << app::LogLine(err, std::time(nullptr)) << '\n';
    tellPage("problem", err);
    return 1;
  }
  tellPage("started", "");
  // The loop goes on after main returns: the runtime stays up.
  return 0;
}
