#include "latency.h"

#include <cstdio>
#include <memory>
#include <span>

#include "assets/assets.h"
#include "board/board.h"
#include "cabinet/cabinet.h"
#include "drive.h"
#include "machine/machine.h"
#include "platform/fake.h"
#include "present/present.h"

namespace zandik::runner {
namespace {

using platform::Key;

struct control {
  const char* name;
  Key key;
  bool tap;            // a coin drops on the press; the others are held
  uint8_t in0, in1;    // the input bits the control clears on the board
};

// The built-in bindings (the probe reads no controls.json).
constexpr control controls[] = {
    {"fire", Key::Z, false, 0, board::in1::Fire},
    {"up", Key::Up, false, 0, board::in1::Up},
    {"down", Key::Down, false, 0, board::in1::Down},
    {"coin", Key::Digit5, true, board::in0::Coin, 0},
    {"start", Key::Digit1, false, board::in0::Start1, 0},
};

struct plan {
  Script leadIn;
  int64_t point = 0;
};

constexpr int64_t inPlay = 400, withCredit = 200;

// A coin, then a start: a game in play.
Script gameLeadIn() { return ParseScript("60 key 5\n120 key 1\n").S; }
// A coin alone: a credit and no game.
Script creditLeadIn() { return ParseScript("60 key 5\n").S; }

// What a branch showed and played, update by update from the press on.
struct trace {
  std::string start;  // the machine state's hash at the point
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<std::vector<float>> sounds;
};

// The first update at which two traces differ; -1 when none does.
int firstDifference(const std::vector<std::vector<uint8_t>>& a, const std::vector<std::vector<uint8_t>>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    if (a[i] != b[i]) return static_cast<int>(i);
  }
  return -1;
}
int firstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    if (a[i] != b[i]) return static_cast<int>(i);
  }
  return -1;
}

// A cabinet on the scripted platform, played through a lead-in to its point.
struct rig {
  platform::FakePlatform p;
  std::unique_ptr<cabinet::Cabinet> c;
  Driver drive{p};
  std::string error;

  rig(const LatencyOptions& o, const plan& pl) {
    p.SetWindowSize(1194, 672);
    p.SetOutsideSize(1194, 672);
    cabinet::Options opts;
    opts.Classic = o.Classic;
    opts.Plus = o.Plus;
    opts.Clock = [] { return int64_t{0}; };
    opts.RewindFrames = 0;
    opts.RunAhead = o.RunAhead;
    auto made = cabinet::New(p, o.Zips, opts);
    if (!made.Ok()) {
      error = "the cabinet did not start:\n" + made.Error().Text;
      return;
    }
    c = std::move(made.Value());
    const std::vector<Command>& cmds = pl.leadIn.Commands;
    size_t next = 0;
    for (int64_t u = 0; u < pl.point; u++) {
      for (; next < cmds.size() && cmds[next].At == u; next++) drive.Apply(cmds[next]);
      update();
    }
  }

  void update() {
    (void)p.Step(*c);
    drive.AfterUpdate();
    p.DrawFrame(*c);
  }

  std::vector<uint8_t> canvas() const {
    const image::RGBA* shown = c->shown();
    return shown == nullptr ? std::vector<uint8_t>{} : shown->Pix;
  }
};

// A branch from the point; whole, when given, takes the whole machine state there.
trace branch(const LatencyOptions& o, const plan& pl, const control* press, std::string& error,
             std::vector<uint8_t>* whole = nullptr) {
  trace t;
  rig r(o, pl);
  if (!r.c) {
    error = r.error;
    return t;
  }
  t.start = r.c->machine().Hash();
  if (whole != nullptr) (void)r.c->machine().SaveState(machine::Kind::Whole, *whole);
  if (press != nullptr) {
    if (press->tap) {
      r.p.Tap(press->key);
    } else {
      r.p.KeyDown(press->key);
    }
  }
  for (int i = 0; i < latencyWindow; i++) {
    r.update();
    t.pictures.push_back(r.canvas());
    const std::span<const float> s = r.c->frameSamples();
    t.sounds.emplace_back(s.begin(), s.end());
  }
  return t;
}

// The board's own floor: the machine at the point, its input bytes set at the start of
// every frame, the same view drawn straight from the board.
trace floorBranch(const LatencyOptions& o, const assets::ROMs& roms, std::span<const uint8_t> whole,
                  const control* press) {
  trace t;
  machine::Options mo;
  mo.Rate = static_cast<int>(cabinet::ownSampleRate * cabinet::boardFramesPerSecond / cabinet::updatesPerSecond);
  mo.RewindFrames = 0;
  machine::Machine m(roms, mo);
  if (!m.LoadState(machine::Kind::Whole, whole).Ok()) return t;
  board::Board& b = m.Board();
  const uint8_t in0 = b.In0, in1 = b.In1;
  image::RGBA up(present::ClassicW, present::ClassicH), hud(present::ClassicW, present::ClassicH);
  image::RGBA land(present::LandscapeW, present::LandscapeH);
  std::vector<float> samples;
  for (int i = 0; i < latencyWindow; i++) {
    b.In0 = in0;
    b.In1 = in1;
    if (press != nullptr) {
      // A coin holds its input for one pulse, as the cabinet's does.
      if (!press->tap || i < machine::coinPulse) b.In0 = static_cast<uint8_t>(b.In0 & ~press->in0);
      b.In1 = static_cast<uint8_t>(b.In1 & ~press->in1);
    }
    b.In2 = b.In1;
    m.RunFrame(samples);
    if (o.Classic) {
      present::Classic(b, m.Gfx(), up);
      t.pictures.push_back(up.Pix);
    } else {
      present::Landscape(b, m.Gfx(), hud, land, o.Plus ? &m.Tracker() : nullptr);
      t.pictures.push_back(land.Pix);
    }
    t.sounds.push_back(samples);
  }
  return t;
}

}  // namespace

LatencyResult MeasureLatency(const LatencyOptions& o) {
  LatencyResult r;
  Result<assets::ROMs> roms = assets::Load(o.Zips);
  std::vector<plan> plans;
  if (o.LeadIn || o.Point) {
    plans.push_back({o.LeadIn.value_or(Script{}), o.Point.value_or(0)});
  } else {
    plans.push_back({gameLeadIn(), inPlay});
    plans.push_back({creditLeadIn(), withCredit});
  }
  struct base {
    trace cab, floor;
    std::vector<uint8_t> whole;
  };
  std::vector<base> bases(plans.size());
  for (size_t i = 0; i < plans.size(); i++) {
    bases[i].cab = branch(o, plans[i], nullptr, r.Error, &bases[i].whole);
    if (!r.Error.empty()) return r;
    if (roms.Ok()) bases[i].floor = floorBranch(o, roms.Value(), bases[i].whole, nullptr);
  }
  for (const control& k : controls) {
    const size_t i = plans.size() > 1 && k.in0 == board::in0::Start1 ? 1 : 0;
    LatencyRow row;
    row.Control = k.name;
    row.At = plans[i].point;
    const trace cab = branch(o, plans[i], &k, r.Error);
    if (cab.start != bases[i].cab.start) r.Error = "the lead-in did not replay to the same machine state";
    if (!r.Error.empty()) return r;
    row.Picture = firstDifference(bases[i].cab.pictures, cab.pictures);
    row.Sound = firstDifference(bases[i].cab.sounds, cab.sounds);
    if (roms.Ok()) {
      const trace fl = floorBranch(o, roms.Value(), bases[i].whole, &k);
      row.FloorPicture = firstDifference(bases[i].floor.pictures, fl.pictures);
      row.FloorSound = firstDifference(bases[i].floor.sounds, fl.sounds);
    }
    r.Rows.push_back(row);
  }
  return r;
}

std::string FormatLatency(const LatencyOptions& o, const LatencyResult& r) {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "Input latency in updates, %s view, run-ahead %d\n",
                o.Classic ? "classic" : o.Plus ? "landscape with ZANDIK+" : "landscape", o.RunAhead);
  out += line;
  std::snprintf(line, sizeof line,
                "(0: the picture or sound of the update the control is pressed in; -: no change within %d)\n",
                latencyWindow);
  out += line;
  std::snprintf(line, sizeof line, "%-8s %8s %8s %6s %14s %12s\n", "control", "pressed", "picture", "sound",
                "board picture", "board sound");
  out += line;
  auto cell = [](int v) { return v < 0 ? std::string("-") : std::to_string(v); };
  for (const LatencyRow& row : r.Rows) {
    std::snprintf(line, sizeof line, "%-8s %8lld %8s %6s %14s %12s\n", row.Control.c_str(),
                  static_cast<long long>(row.At), cell(row.Picture).c_str(), cell(row.Sound).c_str(),
                  cell(row.FloorPicture).c_str(), cell(row.FloorSound).c_str());
    out += line;
  }
  return out;
}

}  // namespace zandik::runner
