#include "cabinet/cabinet.h"

#include <cmath>

#include "assets/assets.h"
#include "board/dips.h"
#include "cabinet/overlay.h"
#include "cabinet/roms.h"
#include "persist/persist.h"
#include "persist/utf8path.h"
#include "present/present.h"
#include "stats/panels.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;
using platform::Key;
using platform::Status;

using CabinetResult = Result<std::unique_ptr<Cabinet>>;

Cabinet::Cabinet(platform::Platform& plat, std::optional<fs::path> configDir)
    : p(plat), cfgDir(std::move(configDir)) {}

Cabinet::~Cabinet() {
  // The player may still pull from the ring until it is closed.
  if (player) player->Close();
}

CabinetResult New(platform::Platform& p, const std::vector<fs::path>& zips, bool classic, bool plus,
                  platform::AudioContext* audio, bool embedded, std::optional<fs::path> configDir,
                  const Options& opts) {
  std::vector<fs::path> list = zips.empty() ? FindROMs() : zips;
  Result<assets::ROMs> roms = assets::Load(list);
  if (!roms.Ok()) return Error(romProblem(roms.Error(), list));
  return build(p, roms.Value(), classic, plus, audio, embedded, std::move(configDir), opts);
}

CabinetResult build(platform::Platform& p, const assets::ROMs& roms, bool classic, bool plus,
                    platform::AudioContext* audio, bool embedded, std::optional<fs::path> configDir,
                    const Options& opts) {
  if (audio == nullptr) {
    Result<platform::AudioContext*> ctx = p.NewAudioContext(ownSampleRate);
    if (!ctx.Ok()) return ctx.Error();
    audio = ctx.Value();
  }
  const int rate = audio->SampleRate();

  auto c = std::make_unique<Cabinet>(p, std::move(configDir));
  machine::Options mo;
  mo.Rate = static_cast<int>(static_cast<double>(rate) * boardFramesPerSecond / updatesPerSecond);
  mo.RewindBudget = opts.RewindBudget;
  mo.RewindFrames = opts.RewindFrames;
  c->m = std::make_unique<machine::Machine>(roms, mo);
  board::Board& brd = c->machine().Board();

  const settings saved = loadSettings(c->configFile("settings.json"));
  if (classic) {
    c->view = 1;
    c->plus = false;
  } else if (plus) {
    c->view = 0;
    c->plus = true;
  } else {
    c->view = saved.View;
    c->plus = saved.Plus;
  }
  if (saved.DSW0) brd.DSW0 = static_cast<uint8_t>(*saved.DSW0 & 0xFF);
  if (saved.DSW1) brd.DSW1 = static_cast<uint8_t>(*saved.DSW1 & 0xFF);

  c->up = image::RGBA(present::ClassicW, present::ClassicH);
  c->hud = image::RGBA(present::ClassicW, present::ClassicH);
  c->dipImg = image::RGBA(present::EditorW, present::EditorH);
  c->land = image::RGBA(present::LandscapeW, present::LandscapeH);

  c->ring = std::make_unique<cabinet::ring>(rate / 2);
  c->embedded = embedded;
  // Long enough for every message without growing during play.
  c->toast.reserve(64);

  Cabinet* cab = c.get();
  board::Board* b = &brd;
  c->dip = dipui::New(
      board::Dips, [b](int bank) { return bank == 0 ? b->DSW0 : b->DSW1; },
      [b](int bank, uint8_t v) { (bank == 0 ? b->DSW0 : b->DSW1) = v; });
  c->dip.OnReset = [cab] { cab->machine().Reset(); };
  c->dip.Changed = [cab] { cab->saveSettings(); };
  c->dip.Say = [cab](const std::string& text) { cab->say(text); };

  if (const fs::path statsFile = c->configFile("stats.json"); !statsFile.empty()) {
    c->machine().Tracker().Load(persist::Utf8FromPath(statsFile));
  }
  c->cf.clock = opts.Clock;
  c->program = opts.Program;
  c->startComfort(rate);

  Result<std::unique_ptr<platform::Player>> pl = audio->NewPlayer(*c->ring);
  if (!pl.Ok()) return pl.Error();
  c->player = std::move(pl.Value());
  c->player->SetBufferSize(playerBuffer);
  c->player->Play();
  return CabinetResult(std::move(c));
}

fs::path Cabinet::configFile(std::string_view name) const { return cabinet::configFile(cfgDir, name); }

bool Cabinet::pressed(Key key) const { return key != cf.eaten && p.KeyDuration(key) == 1; }

Status Cabinet::Update() {
  padExtra extra;
  const machine::padState ps = m->Pads(readPads(p, cf.ctl, extra));
  if (ps.quit) return quit();
  comfortInput(extra);

  if (pressed(act::Fullscreen)) p.SetFullscreen(!p.IsFullscreen());
  if (pressed(act::Reset) || ps.reset) dip.Reset();

  const platform::Point cur = p.CursorPosition();
  if (cur.X != mouseX || cur.Y != mouseY || dip.Open || p.MouseDuration() == 1) {
    idle = 0;
  } else {
    idle++;
  }
  mouseX = cur.X;
  mouseY = cur.Y;
  p.SetCursorVisible(idle <= cursorIdleUpdates);

  if (dip.Open) {
    updateDips(ps);
    m->Release();
  } else {
    if (pressed(act::Quit)) return quit();
    if (pressed(act::Dips) || ps.openDips) {
      openDips(ps.openDips);
      prevNav = {ps.left, ps.right, ps.up, ps.down, ps.confirm};
    }
    updateButton();
    if (pressed(act::View) || ps.toggleView) {
      view = (view + 1) % 2;
      saveSettings();
    }
    if (pressed(act::Plus) || ps.togglePlus) {
      say(plus ? "ZANDIK+ OFF" : "ZANDIK+ ON");
      plus = !plus;
      saveSettings();
    }
    // A paused game takes no input, so a press waits for the frame that runs.
    updateStates();
    if (!cf.paused || cf.advance) m->Input(gameControls(ps));
  }

  if (!rewindStep(!dip.Open && (held(act::Rewind) || extra.rewind))) {
    m->Assisted({.Paused = cf.paused, .Advance = cf.advance, .Fast = cf.fast});
    runFrames();
    if (cf.frames > 0) m->Remember();
  }
  frames++;
  if (toastT > 0) toastT--;
  if (frames % statsSavePeriod == 0) saveStats();
  return Status::Continue();
}

machine::Controls Cabinet::gameControls(const machine::padState& ps) const {
  machine::Controls c;
  c.Up = held(act::Up) || ps.up;
  c.Down = held(act::Down) || ps.down;
  c.Fire = held(act::Fire) || ps.fire;
  c.Start1 = held(act::Start1) || ps.start1;
  c.Start2 = held(act::Start2) || ps.start2;
  c.Coin = pressed(act::Coin) || ps.insertCoin;
  c.Service = held(act::Service);
  return c;
}

void Cabinet::openDips(bool focusFirst) {
  dip.Open = true;
  dip.Focus = focusFirst ? 0 : -1;
}

void Cabinet::updateButton() {
  hoverBtn = false;
  if (view != 0) return;
  const platform::Point c = canvas(mouseX, mouseY);
  const bool over = dipui::In(present::DipButton, c.X, c.Y) && !m->Tracker().Active;
  hoverBtn = over && idle < cursorIdleUpdates;
  if (over && p.MouseDuration() == 1) openDips(false);
}

void Cabinet::updateDips(const machine::padState& ps) {
  // Escape and Tab always close the editor, as does the key that opened it.
  if (pressed(Key::Escape) || pressed(Key::Tab) || pressed(act::Dips) || ps.openDips || ps.cancel) {
    dip.Open = false;
    return;
  }
  const platform::Point cur = p.CursorPosition();
  const platform::Point c = canvas(cur.X, cur.Y);
  // Only a moving pointer takes the focus, so a mouse resting over the editor does
  // not fight the keyboard or the gamepad.
  if (cur.X != dipMX || cur.Y != dipMY) {
    dipMX = cur.X;
    dipMY = cur.Y;
    dip.Hover(c.X, c.Y);
  }
  if (p.MouseDuration() == 1) dip.ClickAt(c.X, c.Y);
  for (const platform::Touch& t : p.TouchesBegun()) {
    const platform::Point tc = canvas(t.Pos.X, t.Pos.Y);
    dip.ClickAt(tc.X, tc.Y);
  }

  auto rose = [this](bool now, size_t i) { return now && !prevNav[i]; };
  if (pressed(Key::Left) || pressed(Key::Up) || rose(ps.left, 0) || rose(ps.up, 2)) {
    dip.Move(-1);
  } else if (pressed(Key::Right) || pressed(Key::Down) || rose(ps.right, 1) || rose(ps.down, 3)) {
    dip.Move(+1);
  }
  if (pressed(Key::Enter) || pressed(Key::Space) || rose(ps.confirm, 4)) dip.Activate();
  prevNav = {ps.left, ps.right, ps.up, ps.down, ps.confirm};
}

Status Cabinet::quit() {
  if (!embedded || !m->Tracker().Active) return Status::Termination();
  m->AbandonGame();
  return Status::Continue();
}

void Cabinet::say(std::string_view text) {
  toast.assign(text);
  toastT = toastUpdates;
}

platform::Point Cabinet::canvas(int x, int y) const {
  if (k == 0) return {-1, -1};
  return {static_cast<int>((x - ox) / k), static_cast<int>((y - oy) / k)};
}

void Cabinet::drawLandscape() {
  present::Landscape(m->Board(), m->Gfx(), hud, land, plus ? &m->Tracker() : nullptr);
  dip.DrawButton(land, present::DipButton, hoverBtn, m->Tracker().Active);
}

void Cabinet::Draw(platform::Image& target) {
  image::RGBA* cv = nullptr;
  if (dip.Open) {
    dip.Frames = frames;
    dip.Draw(dipImg);
    cv = &dipImg;
  } else if (view == 1) {
    present::Classic(m->Board(), m->Gfx(), up);
    cv = &up;
  } else {
    drawLandscape();
    cv = &land;
  }
  if (cf.shot) screenshot(*cv);
  if (cf.help) drawHelp(*cv, cf.page);
  if (toastT > 0) stats::DrawToast(*cv, toast);

  const int w = cv->Width(), h = cv->Height();
  if (!screen || screen->Bounds() != platform::Size{w, h}) screen = p.NewImage(w, h);
  screen->Upload(*cv);

  const platform::Size t = target.Bounds();
  k = std::min(static_cast<double>(t.W) / w, static_cast<double>(t.H) / h);
  if (k >= 1) k = std::floor(k);
  ox = (t.W - w * k) / 2;
  oy = (t.H - h * k) / 2;
  target.DrawImage(*screen, platform::Transform{k, k, ox, oy});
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
  saveStats();
  saveSettings();
}

void Cabinet::saveSettings() {
  settings s;
  s.View = view;
  s.Plus = plus;
  s.DSW0 = m->Board().DSW0;
  s.DSW1 = m->Board().DSW1;
  writeSettings(configFile("settings.json"), s);
}

void Cabinet::saveStats() {
  const fs::path file = configFile("stats.json");
  stats::Tracker& tr = m->Tracker();
  if (file.empty() || !tr.Dirty) return;
  persist::MakeDirs(persist::Utf8FromPath(file.parent_path()), 0755);
  tr.Save(persist::Utf8FromPath(file));
}

}  // namespace zandik::cabinet
