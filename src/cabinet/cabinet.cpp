#include "cabinet/cabinet.h"

#include <algorithm>
#include <cstdio>

#include "assets/assets.h"
#include "cabinet/roms.h"
#include "cabinet/runahead.h"
#include "persist/persist.h"
#include "persist/utf8path.h"
#include "present/present.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;
using platform::Key;
using platform::Status;

namespace {

// The bindings from controls.json beside the settings, its problems told on standard
// error.
controlsRead readBindings(const fs::path& file) {
  controlsRead r = loadControls(file);
  if (r.unreadable) {
    std::fprintf(stderr, "zandik: controls.json %s; the usual controls apply\n", r.why.c_str());
  } else if (!r.problems.empty()) {
    // A file of thousands of bad entries names the first few; the count says the rest.
    const size_t shown = std::min(r.problems.size(), maxControlsProblemsShown);
    for (size_t i = 0; i < shown; i++) {
      std::fprintf(stderr, "zandik: controls.json: %s; the usual binding is kept\n", r.problems[i].c_str());
    }
    if (shown < r.problems.size()) {
      std::fprintf(stderr, "zandik: controls.json: %zu more entries cannot be used either\n",
                   r.problems.size() - shown);
    }
  }
  return r;
}

}  // namespace

Result<std::unique_ptr<Cabinet>> New(platform::Platform& p, const std::vector<fs::path>& zips, Options o) {
  std::vector<fs::path> list = zips.empty() ? FindROMs() : zips;
  Result<assets::ROMs> roms = assets::Load(list);
  if (!roms.Ok()) return Error(romProblem(roms.Error(), list));
  return build(p, roms.Value(), std::move(o));
}

Result<std::unique_ptr<Cabinet>> build(platform::Platform& p, const assets::ROMs& roms, Options o) {
  platform::AudioContext* audio = o.Audio;
  if (audio == nullptr) {
    Result<platform::AudioContext*> ctx = p.NewAudioContext(ownSampleRate);
    if (!ctx.Ok()) return ctx.Error();
    audio = ctx.Value();
  }
  const int rate = audio->SampleRate();
  machine::Options mo;
  mo.Rate = static_cast<int>(static_cast<double>(rate) * boardFramesPerSecond / updatesPerSecond);
  mo.RewindBudget = o.RewindBudget;
  mo.RewindFrames = o.RewindFrames;
  controlsRead bindings = readBindings(configFile(o.ConfigDir, "controls.json"));
  std::unique_ptr<Cabinet> c(new Cabinet(p, std::make_unique<machine::Machine>(roms, mo), rate, bindings, o));

  Result<std::unique_ptr<platform::Player>> pl = audio->NewPlayer(*c->ring_);
  if (!pl.Ok()) return pl.Error();
  c->player = std::move(pl.Value());
  c->player->SetBufferSize(playerBuffer);
  c->player->Play();
  return c;
}


Cabinet::Cabinet(platform::Platform& plat, std::unique_ptr<machine::Machine> machine, int rate,
                 const controlsRead& bindings, const Options& o)
    : p(plat),
      cfgDir(o.ConfigDir),
      program(o.Program),
      m(std::move(machine)),
      k(plat, bindings.c),
      cf(rate, o.Clock, bindings.c),
      ring_(std::make_unique<cabinet::ring>(rate / 2)),
      embedded(o.Embedded) {
  std::string refused;
  const settings saved = loadSettings(configFile("settings.json"), &refused);
  if (!refused.empty()) std::fprintf(stderr, "zandik: settings.json %s; the defaults apply\n", refused.c_str());
  if (o.Classic) {
    view_ = 1;
    plus_ = false;
  } else if (o.Plus) {
    view_ = 0;
    plus_ = true;
  } else {
    view_ = saved.View;
    plus_ = saved.Plus;
  }
  board::Board& b = m->Board();
  if (saved.DSW0) b.DSW0 = static_cast<uint8_t>(*saved.DSW0 & 0xFF);
  if (saved.DSW1) b.DSW1 = static_cast<uint8_t>(*saved.DSW1 & 0xFF);

  // The editor takes the switches as they are now as those the game starts with.
  ed = std::make_unique<editor>(
      b, [this] { m->Reset(); }, [this] { saveSettings(); }, [this](const std::string& text) { say(text); });
  if (const fs::path statsFile = configFile("stats.json"); !statsFile.empty()) {
    if (const std::string err = m->Tracker().Load(persist::Utf8FromPath(statsFile)); !err.empty()) {
      std::fprintf(stderr, "zandik: stats.json %s; counting starts from zero\n", err.c_str());
    }
  }
  refused.clear();
  savedRunAhead = loadRunAhead(configFile("runahead.json"), &refused);
  if (!refused.empty()) std::fprintf(stderr, "zandik: runahead.json %s; run-ahead is off\n", refused.c_str());
  m->SetRunAhead(o.RunAhead.value_or(savedRunAhead));
  if (bindings.unreadable) {
    say("CONTROLS.JSON IGNORED");
  } else if (!bindings.problems.empty()) {
    say("CONTROLS.JSON PARTLY IGNORED");
  }
  // One update's sound is rate / 60 stereo pairs; room to spare, so play never allocates.
  samples.reserve(static_cast<size_t>(rate / 30 + 64));
}

Cabinet::~Cabinet() {
  // The player may still pull from the ring until it is closed.
  if (player) player->Close();
}

fs::path Cabinet::configFile(std::string_view name) const { return cabinet::configFile(cfgDir, name); }

// ---- one update, in the order of its steps ----

Status Cabinet::Update() {
  // The pads, through the machine's pad logic, whatever else the update does.
  k.fresh();
  padExtra extra;
  const machine::padState ps = m->Pads(k.pads(extra));
  if (ps.quit) return quit();

  // The comforts: help, pause, frame advance, fast-forward, screenshot.
  cf.input(k, extra, d);

  // The keys that act in the game and in the editor alike.
  if (k.pressed(act::RunAhead)) cycleRunAhead();
  if (k.pressed(act::Fullscreen)) p.SetFullscreen(!p.IsFullscreen());
  if (k.pressed(act::Reset) || ps.reset) ed->reset();
  pointer();

  // The editor takes the input while it is open; the game sees every control released
  // but keeps running. Otherwise the game's keys act and its controls reach the machine.
  if (ed->open()) {
    ed->update(k, ps, p, d);
    m->Release();
  } else {
    if (k.pressed(act::Quit)) return quit();
    gameKeys(ps);
    // A paused game takes no input, so a press waits for the frame that runs.
    if (!cf.paused() || cf.advancing()) m->Input(gameControls(ps));
  }

  // The update's frames with their sound and the look ahead, or one update back while
  // rewind is held. Run-ahead rests while fast-forwarding and under the editor.
  if (!ed->open() && (k.held(act::Rewind) || extra.rewind)) {
    stepBack();
  } else {
    const bool look = !cf.fast() && !ed->open();
    m->Assisted({.Paused = cf.paused(), .Advance = cf.advancing(), .Fast = cf.fast(),
                 .RunAhead = static_cast<uint8_t>(look ? m->RunAhead() : 0)});
    cf.run(*m, *ring_, samples, d);
    if (cf.frames() > 0) {
      if (look) m->LookAhead();
      m->Remember();
    }
  }

  frames_++;
  d.tick();
  if (frames_ % statsSavePeriod == 0) saveStats();
  return Status::Continue();
}

// The pointer's idleness: moving, clicking or the editor being open keep the cursor.
void Cabinet::pointer() {
  const platform::Point cur = p.CursorPosition();
  if (cur.X != mouseX || cur.Y != mouseY || ed->open() || p.MouseDuration() == 1) {
    idle_ = 0;
  } else {
    idle_++;
  }
  mouseX = cur.X;
  mouseY = cur.Y;
  p.SetCursorVisible(idle_ <= cursorIdleUpdates);
}

// The keys of the game: the editor, its button, the view, statistics mode, the states.
void Cabinet::gameKeys(const machine::padState& ps) {
  if (k.pressed(act::Dips) || ps.openDips) ed->show(ps.openDips, ps);
  if (view_ == 0) {
    ed->button(d.canvas(mouseX, mouseY), m->Tracker().Active, idle_ >= cursorIdleUpdates, p.MouseDuration() == 1);
  } else {
    ed->noButton();
  }
  if (k.pressed(act::View) || ps.toggleView) {
    view_ = (view_ + 1) % 2;
    saveSettings();
  }
  if (k.pressed(act::Plus) || ps.togglePlus) {
    say(plus_ ? "ZANDIK+ OFF" : "ZANDIK+ ON");
    plus_ = !plus_;
    saveSettings();
  }
  stateKeys();
}

machine::Controls Cabinet::gameControls(const machine::padState& ps) const {
  machine::Controls c;
  c.Up = k.held(act::Up) || ps.up;
  c.Down = k.held(act::Down) || ps.down;
  c.Fire = k.held(act::Fire) || ps.fire;
  c.Start1 = k.held(act::Start1) || ps.start1;
  c.Start2 = k.held(act::Start2) || ps.start2;
  c.Coin = k.pressed(act::Coin) || ps.insertCoin;
  c.Service = k.held(act::Service);
  return c;
}

// Ends the loop, except inside a host program during a game: then the game is
// abandoned (machine reset, no end-of-game accounting) and the loop goes on.
Status Cabinet::quit() {
  if (!embedded || !m->Tracker().Active) return Status::Termination();
  m->AbandonGame();
  return Status::Continue();
}

// ---- drawing ----

void Cabinet::Draw(platform::Image& target) {
  image::RGBA* cv = nullptr;
  if (ed->open()) {
    cv = &d.editor();
    ed->draw(*cv, frames_);
  } else if (view_ == 1) {
    cv = &d.classic();
    present::Classic(m->Shown(), m->Gfx(), *cv);
  } else {
    cv = &d.landscape();
    present::Landscape(m->Shown(), m->Gfx(), d.scoreLayer(), *cv, plus_ ? &m->Tracker() : nullptr);
    ed->drawButton(*cv, m->Tracker().Active);
  }
  if (cf.shotDue()) cf.screenshot(*cv, configFile("screenshots"), d);
  cf.drawHelp(*cv);
  d.show(p, *cv, target);
}

platform::Size Cabinet::Layout(int outsideW, int outsideH) {
  const double s = p.DeviceScale();
  return {static_cast<int>(outsideW * s), static_cast<int>(outsideH * s)};
}

void Cabinet::Close() {
  // A recording still going is kept, ended where the program ends.
  if (m->Recording()) toggleRecording();
  if (player) {
    player->Pause();
    player->Close();
    player.reset();
  }
  Save();
}

void Cabinet::Save() {
  saveStats();
  saveSettings();
  saveRunAhead();
}

// ---- files ----

void Cabinet::saveSettings() {
  settings s;
  s.View = view_;
  s.Plus = plus_;
  s.DSW0 = m->Board().DSW0;
  s.DSW1 = m->Board().DSW1;
  writeSettings(configFile("settings.json"), s);
}

void Cabinet::cycleRunAhead() {
  const int n = (m->RunAhead() + 1) % (machine::maxRunAhead + 1);
  m->SetRunAhead(n);
  say(runAheadToast(n));
  saveRunAhead();
}

void Cabinet::saveRunAhead() {
  const int n = m->RunAhead();
  if (n != savedRunAhead && writeRunAhead(configFile("runahead.json"), n)) savedRunAhead = n;
}

void Cabinet::saveStats() {
  const fs::path file = configFile("stats.json");
  stats::Tracker& tr = m->Tracker();
  if (file.empty() || !tr.Dirty) return;
  persist::MakeDirs(persist::Utf8FromPath(file.parent_path()), 0755);
  tr.Save(persist::Utf8FromPath(file));
}

}  // namespace zandik::cabinet
