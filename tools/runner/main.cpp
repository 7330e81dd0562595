// zandik-runner: the cabinet without a window. Runs a number of updates from a
// ROM set and an input script on the scripted platform and writes what the player
// would have seen and heard: the shown canvas as PNG, the audio the player pulled as
// a WAV file, and the statistics tracker's counts on standard output. It draws only
// when a picture is asked for, and scales into the window only for --window.
//
// --verify replays a movie on the machine alone, as fast as it runs, and prints its
// certificate (machine/verify.h, certificate.h).
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "cabinet/runahead.h"
#include "certificate.h"
#include "machine/verify.h"
#include "persist/persist.h"
#include "persist/utf8path.h"
#include "image/png.h"
#include "platform/fake.h"
#include "present/present.h"
#include "drive.h"
#include "latency.h"
#include "script.h"
#include "version/version.h"
#include "wav.h"

namespace {

namespace fs = std::filesystem;
using namespace zandik;

constexpr const char* usage =
    "usage: zandik-runner [options] [zip...]\n"
    "Runs the cabinet headless on the ROM set (default: the bundled cartridge).\n"
    "  -n, --updates N    updates to run (default 600, ten seconds)\n"
    "  -s, --script FILE  input script: \"<update> <command> [words]\" a line\n"
    "  -c, --config DIR   read and write settings.json and stats.json in DIR/zandik;\n"
    "                     without it no configuration is read or written\n"
    "  -o, --png FILE     the shown canvas after the last update\n"
    "  -w, --wav FILE     the audio the player pulled, 16-bit stereo\n"
    "      --window       PNGs hold the whole window, not just the canvas\n"
    "      --frames FILE  every update's shown canvas, raw RGBA rows, appended in turn\n"
    "      --pcm FILE     every update's board samples as 16-bit stereo (little-endian),\n"
    "                     as they enter the audio ring\n"
    "      --size WxH     the window's size (default 1194x672)\n"
    "      --classic, --plus  as for the program\n"
    "      --run-ahead N  show N frames ahead (0 to 4; the program's F8 key)\n"
    "      --latency      measure the updates from each control's press to the first\n"
    "                     change of the picture and of the sound, and print them;\n"
    "                     --script and --updates choose the point (default: built in)\n"
    "      --play FILE    play an input movie from its starting state; prints\n"
    "                     movie_hash_N every 60th movie frame and movie_hash_end,\n"
    "                     and for a movie with hashes movie_departed (0: none)\n"
    "      --record FILE  switch the machine on afresh and record a movie into FILE,\n"
    "                     written when the recording ends (F9, a state loaded,\n"
    "                     rewind, or the end of the run)\n"
    "      --verify FILE  replay the movie as fast as the machine runs, drawing nothing,\n"
    "                     check every hash it holds and print its certificate; exit 0\n"
    "                     only when it is VERIFIED (takes only zips and --json)\n"
    "      --json         the certificate as JSON\n"
    "      --version      print the version and the source revision\n"
    "  -h, --help         print this text\n"
    "--help, then --version, win over every other word.\n"
    "Prints the statistics as \"name value\" lines. Exit status: 0 done,\n"
    "1 the cabinet could not start or a file could not be written, 2 bad usage;\n"
    "with --verify 0 only for a VERIFIED movie, 1 for any other.\n";

struct Options {
  int64_t updates = 600;
  std::string script, config, png, wav, frames, pcm, play, record, verify;
  bool window = false, classic = false, plus = false, json = false;
  bool others = false;  // an option --verify does not take
  bool updatesGiven = false;
  std::optional<int> runAhead;
  bool latency = false;
  int w = 1194, h = 672;
  std::vector<fs::path> zips;
};

int bad(const std::string& msg) {
  std::cerr << "zandik-runner: " << msg << "\n" << usage;
  return 2;
}

// Parses argv into o; a non-negative result is the exit status to end with.
int parseArgs(int argc, char** argv, Options& o) {
  // --help, then --version, win wherever they stand and whatever else is given.
  const std::vector<std::string> words(argv + 1, argv + argc);
  for (const std::string& a : words) {
    if (a == "-h" || a == "--help") {
      std::cout << usage;
      return 0;
    }
  }
  for (const std::string& a : words) {
    if (a == "--version") {
      std::cout << version::Line("zandik-runner") << '\n';
      return 0;
    }
  }
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    o.others = o.others || (a[0] == '-' && a != "--verify" && a != "--json");
    if (a == "-n" || a == "--updates") {
      if (!value(v)) return bad(a + " needs a number");
      char* end = nullptr;
      o.updates = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || o.updates < 0) return bad("not a number of updates: " + v);
      o.updatesGiven = true;
    } else if (a == "--run-ahead") {
      if (!value(v)) return bad(cabinet::runAheadProblem(""));
      o.runAhead = cabinet::parseRunAhead(v);
      if (!o.runAhead) return bad(cabinet::runAheadProblem(v));
    } else if (a == "--latency") {
      o.latency = true;
    } else if (a == "-s" || a == "--script") {
      if (!value(o.script)) return bad(a + " needs a file");
    } else if (a == "-c" || a == "--config") {
      if (!value(o.config)) return bad(a + " needs a folder");
    } else if (a == "-o" || a == "--png") {
      if (!value(o.png)) return bad(a + " needs a file");
    } else if (a == "-w" || a == "--wav") {
      if (!value(o.wav)) return bad(a + " needs a file");
    } else if (a == "--frames") {
      if (!value(o.frames)) return bad(a + " needs a file");
    } else if (a == "--pcm") {
      if (!value(o.pcm)) return bad(a + " needs a file");
    } else if (a == "--size") {
      if (!value(v) || std::sscanf(v.c_str(), "%dx%d", &o.w, &o.h) != 2 || o.w <= 0 || o.h <= 0) {
        return bad("--size needs WxH");
      }
    } else if (a == "--play") {
      if (!value(o.play)) return bad(a + " needs a file");
    } else if (a == "--record") {
      if (!value(o.record)) return bad(a + " needs a file");
    } else if (a == "--verify") {
      if (!value(o.verify)) return bad(a + " needs a file");
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--classic" || a == "-classic") {
      o.classic = true;
    } else if (a == "--plus" || a == "-plus") {
      o.plus = true;
    } else if (!a.empty() && a[0] == '-') {
      return bad("unknown option " + a);
    } else {
      o.zips.emplace_back(a);
    }
  }
  if (!o.verify.empty() && o.others) return bad("--verify takes only zips and --json");
  if (o.json && o.verify.empty()) return bad("--json goes with --verify");
  if (!o.play.empty() && !o.record.empty()) return bad("--play and --record exclude each other");
  if (o.zips.empty()) o.zips.emplace_back(ZANDIK_DEFAULT_ROMS);
  return -1;
}

int peak(const std::vector<uint8_t>& pcm) {
  int m = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | pcm[i + 1] << 8));
    m = std::max(m, std::abs(static_cast<int>(s)));
  }
  return m;
}

class Runner {
 public:
  // keepAudio: hold on to every byte pulled, for a WAV at the end. Without it only the
  // peak is kept, so a run of any length needs no more memory than a short one.
  // draw: draw every update (a picture is asked for, or the script needs the scale of
  // the last draw); without it nothing is drawn at all.
  Runner(platform::FakePlatform& p, cabinet::Cabinet& c, bool window, bool draw, bool keepAudio)
      : p_(p), c_(c), window_(window), draw_(draw), keepAudio_(keepAudio) {
    p_.KeepScreenPixels(window);
  }

  void apply(const runner::Command& cmd) { drive_.Apply(cmd); }

  // One update and one draw; false when the cabinet ended the loop.
  bool step() {
    const platform::Status s = p_.Step(c_);
    drive_.AfterUpdate();
    if (!s.IsContinue()) return false;
    if (draw_) p_.DrawFrame(c_);
    pullAudio();
    dumpFrame();
    return true;
  }

  // The per-update dumps that let another front end be compared frame for frame. Each
  // is written whole or not at all (persist::OutFile): a run that fails part way
  // leaves what was at the path.
  std::string openDumps(const std::string& frames, const std::string& pcm) {
    if (!frames.empty()) {
      if (std::string err = framesOut_.Open(frames, 0644); !err.empty()) return err;
    }
    if (!pcm.empty()) {
      if (std::string err = pcmOut_.Open(pcm, 0644); !err.empty()) return err;
    }
    return "";
  }

  void dumpFrame() {
    if (framesOut_.IsOpen()) {
      if (const image::RGBA* shown = c_.shown()) {
        const image::RGBA& px = *shown;
        dump_.clear();
        for (int y = px.Rect.MinY; y < px.Rect.MaxY; y++) {
          dump_.append(reinterpret_cast<const char*>(px.Row(y)), static_cast<size_t>(px.Width()) * 4);
        }
        framesOut_.Write(dump_);
      }
    }
    if (pcmOut_.IsOpen()) {
      dump_.clear();
      for (float v : c_.frameSamples()) {
        const auto s = static_cast<uint16_t>(present::PCM16(v));
        dump_ += static_cast<char>(s & 0xFF);
        dump_ += static_cast<char>(s >> 8);
      }
      pcmOut_.Write(dump_);
    }
  }

  // The first error of either dump (a failed write stops that dump at once).
  std::string closeDumps() {
    std::string err;
    if (!framesPath_.empty()) err = framesOut_.Commit();
    if (!pcmPath_.empty()) {
      if (std::string e = pcmOut_.Commit(); err.empty()) err = e;
    }
    return err;
  }
  void dumpPaths(const std::string& frames, const std::string& pcm) {
    framesPath_ = frames;
    pcmPath_ = pcm;
  }

  // Bytes of one update's worth of device time, as a device at the context's
  // rate would ask for them.
  void pullAudio() {
    if (p_.Players().empty()) return;
    const auto& pl = *p_.Players().front();
    owed_ += pl.sampleRate / 60.0;
    const auto frames = static_cast<size_t>(owed_);
    owed_ -= static_cast<double>(frames);
    std::vector<uint8_t> got;
    if (pl.mode == platform::FakePlayerState::Mode::Playing) got = p_.Players().front()->Pull(frames * 4);
    got.resize(frames * 4, 0);
    peak_ = std::max(peak_, peak(got));
    if (keepAudio_) audio_.insert(audio_.end(), got.begin(), got.end());
  }

  // The picture is encoded in memory and written whole or not at all.
  std::string writePNG(const std::string& path) const {
    const image::RGBA* px = nullptr;
    if (window_) {
      if (p_.Frames() == 0) return "nothing has been drawn yet";
      px = &p_.Screen();
    } else if (const image::RGBA* shown = c_.shown()) {
      px = shown;
    } else {
      return "nothing has been drawn yet";
    }
    std::string png;
    if (std::string err = image::EncodePNG(*px, png); !err.empty()) return err;
    return persist::WriteOutput(path, png, 0644);
  }

  const std::vector<uint8_t>& audio() const { return audio_; }
  int audioPeak() const { return peak_; }
  int rate() const { return p_.Players().empty() ? cabinet::ownSampleRate : p_.Players().front()->sampleRate; }

 private:
  platform::FakePlatform& p_;
  cabinet::Cabinet& c_;
  bool window_, draw_;
  runner::Driver drive_{p_};
  double owed_ = 0;
  bool keepAudio_;
  std::vector<uint8_t> audio_;
  int peak_ = 0;
  persist::OutFile framesOut_, pcmOut_;
  std::string framesPath_, pcmPath_;
  std::string dump_;
};

// The rewind history's memory grows for ten minutes of play; a run whose script never
// rewinds (with the bindings the cabinet will read) keeps none, so that its memory
// stays that of a short run.
bool rewinds(const runner::Script& s, const cabinet::controls& ctl) {
  using V = runner::Command::Verb;
  for (const runner::Command& cmd : s.Commands) {
    const bool key = cmd.What == V::Key || cmd.What == V::Down;
    const bool pad = cmd.What == V::Pad || cmd.What == V::PadDown;
    if (key && ctl.of(cabinet::act::Rewind).has(cmd.K)) return true;
    if (pad && (ctl.of(cabinet::padRole::Rewind) >> static_cast<int>(cmd.B) & 1u)) return true;
  }
  return false;
}

// Whether the run draws: a picture is asked for, or an update depends on the last draw
// (the pointer is placed through the scale of the last draw; a screenshot is taken
// by the draw).
bool draws(const Options& o, const runner::Script& s, const cabinet::controls& ctl) {
  using V = runner::Command::Verb;
  if (!o.png.empty() || !o.frames.empty() || o.window) return true;
  for (const runner::Command& cmd : s.Commands) {
    switch (cmd.What) {
      case V::Shot: case V::Pointer: case V::Click: case V::MouseDown: case V::MouseUp: case V::Touch: return true;
      case V::Key: case V::Down:
        if (ctl.of(cabinet::act::Screenshot).has(cmd.K)) return true;
        break;
      default: break;
    }
  }
  return false;
}

// While a movie plays: the machine state's hash after every 60th of its frames and
// when it ends.
struct movieHashes {
  const machine::Machine& m;
  size_t seen = 0;
  bool was = m.Playing();
  void after() {
    if (!was) return;
    const size_t played = m.MovieFrame();
    if (played != seen && played % 60 == 0) std::cout << "movie_hash_" << played << " " << m.Hash() << "\n";
    seen = played;
    if (!m.Playing()) {
      std::cout << "movie_frames " << played << "\n"
                << "movie_hash_end " << m.Hash() << "\n";
      // A movie with hashes was checked as it played: 0, or the first frame whose
      // machine was not the one recorded.
      if (m.MovieChecked()) std::cout << "movie_departed " << m.MovieDeparted() << "\n";
      was = false;
    }
  }
};

// Verifies o.verify on the ROM set and prints the certificate; 0 only when VERIFIED.
int verify(const Options& o) {
  const std::string name = persist::Utf8FromPath(persist::PathFromUtf8(o.verify).filename());
  auto refuse = [&](const std::string& why) {
    std::cerr << "zandik-runner: " << persist::Echo(o.verify, 160) << ": " << why << "\n";
    if (o.json) std::cout << runner::RefusalJSON(name, why);
    return 1;
  };
  Result<assets::ROMs> roms = assets::Load(o.zips);
  if (!roms.Ok()) return refuse("the ROM set cannot be used: " + roms.Error().Text);
  std::string bytes;
  // A movie sent in is read only when it is a file of a movie's size at most: a pipe or
  // a device is refused at once.
  if (const Result<void> read = persist::ReadFile(o.verify, bytes, persist::StateFileLimit); !read.Ok()) {
    return refuse("cannot read it: " + read.Error().Text);
  }
  machine::certificate c;
  const Result<void> r =
      machine::Verify(roms.Value(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c);
  if (!r.Ok()) return refuse(r.Error().Text);
  const runner::verifier by{"zandik-runner", std::string(version::Number), std::string(version::Revision)};
  std::cout << (o.json ? runner::CertificateJSON(c, name, by) : runner::CertificateText(c, name, by));
  return c.Result == machine::Verdict::Verified ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A write beyond the file size limit, or into a pipe nobody reads any more, fails
  // with an error that is reported, instead of ending the process mid-file.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
  Options o;
  if (const int st = parseArgs(argc, argv, o); st >= 0) return st;
  if (!o.verify.empty()) return verify(o);

  runner::Script script;
  if (!o.script.empty()) {
    std::ifstream in(o.script, std::ios::binary);
    if (!in) return bad("cannot read the script " + o.script);
    std::stringstream text;
    text << in.rdbuf();
    runner::Parsed parsed = runner::ParseScript(text.str());
    if (!parsed.Error.empty()) return bad(o.script + ": " + parsed.Error);
    script = std::move(parsed.S);
  }

  if (o.latency) {
    runner::LatencyOptions lo;
    lo.Zips = o.zips;
    lo.Classic = o.classic;
    lo.Plus = o.plus;
    lo.RunAhead = o.runAhead.value_or(0);
    if (!o.script.empty()) lo.LeadIn = script;
    if (o.updatesGiven) lo.Point = o.updates;
    const runner::LatencyResult r = runner::MeasureLatency(lo);
    if (!r.Error.empty()) {
      std::cerr << "zandik-runner: " << r.Error << "\n";
      return 1;
    }
    std::cout << runner::FormatLatency(lo, r);
    return 0;
  }

  platform::FakePlatform p;
  p.SetWindowSize(o.w, o.h);
  p.SetOutsideSize(o.w, o.h);
  std::optional<fs::path> config;
  if (!o.config.empty()) config = fs::absolute(o.config);
  cabinet::Options opts;
  opts.Classic = o.classic;
  opts.Plus = o.plus;
  opts.ConfigDir = config;
  // Fast-forward runs its full eight frames whatever this machine's speed, so a script
  // gives the same pictures and sound everywhere.
  opts.Clock = [] { return int64_t{0}; };
  opts.Program = "zandik-runner";
  opts.RunAhead = o.runAhead;
  const cabinet::controls bindings = cabinet::loadControls(cabinet::configFile(config, "controls.json")).c;
  if (!rewinds(script, bindings)) opts.RewindFrames = 0;
  auto made = cabinet::New(p, o.zips, opts);
  if (!made.Ok()) {
    std::cerr << "zandik-runner: the cabinet did not start:\n" << made.Error().Text << "\n";
    return 1;
  }
  cabinet::Cabinet& c = *made.Value();
  Runner r(p, c, o.window, draws(o, script, bindings), !o.wav.empty());
  if (!o.play.empty()) {
    std::string bytes;
    std::string err;
    if (const Result<void> read = persist::ReadFile(o.play, bytes, persist::StateFileLimit); !read.Ok()) {
      err = read.Error().Text;
    } else if (const Result<void> played =
                   c.playMovie(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
               !played.Ok()) {
      err = played.Error().Text;
    }
    if (!err.empty()) {
      std::cerr << "zandik-runner: " << persist::Echo(o.play, 160) << ": " << err << "\n";
      return 1;
    }
  }
  if (!o.record.empty() && !c.recordFromPowerOn(persist::PathFromUtf8(o.record))) {
    std::cerr << "zandik-runner: " << o.record << ": cannot record\n";
    return 1;
  }
  movieHashes hashes{c.machine()};

  int status = 0;
  auto fail = [&](const std::string& what, const std::string& err) {
    if (err.empty()) return;
    std::cerr << "zandik-runner: " << what << ": " << err << "\n";
    status = 1;
  };

  r.dumpPaths(o.frames, o.pcm);
  fail("dumps", r.openDumps(o.frames, o.pcm));
  if (status != 0) return status;

  int64_t done = 0;
  bool quit = false;
  size_t next = 0;
  const auto& cmds = script.Commands;
  for (; done < o.updates; done++) {
    size_t shots = next;
    for (; next < cmds.size() && cmds[next].At == done; next++) r.apply(cmds[next]);
    quit = !r.step();
    hashes.after();
    for (; shots < next; shots++) {
      if (cmds[shots].What == runner::Command::Verb::Shot) fail(cmds[shots].Path, r.writePNG(cmds[shots].Path));
    }
    if (quit) break;
  }
  for (; next < cmds.size(); next++) {
    std::cerr << "zandik-runner: not reached: the command for update " << cmds[next].At << "\n";
  }

  const stats::Tracker& t = c.machine().Tracker();
  std::cout << "updates " << done << "\n"
            << "quit " << (quit ? 1 : 0) << "\n"
            << "active " << (t.Active ? 1 : 0) << "\n"
            << "score " << t.Score << "\n"
            << "wolves_left " << t.WolvesLeft << "\n"
            << "game_arrows " << t.Game.Arrows << "\n"
            << "game_wolves " << t.Game.Wolves << "\n"
            << "game_accuracy " << stats::Accuracy(t.Game) << "\n"
            << "life_games " << t.Life.Games << "\n"
            << "life_arrows " << t.Life.Arrows << "\n"
            << "life_wolves " << t.Life.Wolves << "\n"
            << "life_best_score " << t.Life.BestScore << "\n"
            << "life_best_acc " << t.Life.BestAcc << "\n"
            << "audio_peak " << r.audioPeak() << "\n";
  // With movies about, the machine state's hash, to compare a recording with its replay.
  if (c.machine().Recording() || c.machine().Playing() || !c.lastMovie().empty() || !o.play.empty()) {
    std::cout << "state_hash " << c.machine().Hash() << "\n";
  }

  fail("dumps", r.closeDumps());
  if (!o.record.empty()) fail(o.record, c.endRecording());
  if (!o.png.empty()) fail(o.png, r.writePNG(o.png));
  if (!o.wav.empty()) fail(o.wav, runner::WriteWAV(o.wav, r.audio(), r.rate()));
  c.Close();
  return status;
}
