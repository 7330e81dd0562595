/*
 * Turns the command-line words into Args, builds the cabinet from the named zips and options, and
 * runs the game window until it ends. Start calls NewProgram, then either ShowError, which shows
 * the ROM problem in a window and returns 1, or RunProgram. NewProgram carries out --run-ahead,
 * --play and --record at once, reporting each failure as a timestamped stderr line and a toast in
 * the game. RunProgram calls Program::Close after the loop, so a recording still going is written
 * before the exit status is returned.
 */
#include "entry.h"

#include <cstdio>
#include <filesystem>

#include <iostream>

#include "cabinet/cabinet.h"
#include "cabinet/roms.h"
#include "cabinet/runahead.h"
#include "portable.h"
#include "persist/persist.h"
#include "persist/utf8path.h"

namespace zandik::app {

// An option that takes a value consumes the next word: "--play a.zip" makes a.zip the movie, not a
// ROM set. A lone trailing --play or --record is ignored, but a trailing --run-ahead sets RunAhead
// to an empty string, which later fails to parse and is reported.
Args ParseArgs(const std::vector<std::string>& words) {
  Args a;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if ((w == "-play" || w == "--play") && i + 1 < words.size()) {
      a.Play = words[++i];
    } else if ((w == "-record" || w == "--record") && i + 1 < words.size()) {
      a.Record = words[++i];
    } else if (w == "-classic" || w == "--classic") {
      a.Classic = true;
    } else if (w == "-plus" || w == "--plus") {
      a.Plus = true;
    } else if (w == "-mute" || w == "--mute") {
      a.Mute = true;
    } else if (w == "-run-ahead" || w == "--run-ahead") {
      a.RunAhead = i + 1 < words.size() ? words[++i] : std::string();
    } else if (!w.empty() && w[0] != '-') {
      a.Zips.push_back(w);
    }
  }
  // Asking for help or the version wins wherever the word stands, even where it
  // would be another option's value.
  for (const std::string& w : words) {
    a.Help = a.Help || w == "-h" || w == "-help" || w == "--help";
    a.Version = a.Version || w == "-version" || w == "--version";
  }
  return a;
}

std::string Usage() {
  return "usage: zandik [options] [zip ...]\n"
         "Plays Zandik from its ROM set: the zips named, read in order, or else every\n"
         "zandik.zip and zandiks.zip found in the current folder, beside the program,\n"
         "in its roms folder and in the home folder.\n"
         "  -classic, --classic  start in the classic portrait view, ZANDIK+ off\n"
         "  -plus, --plus        start in the landscape view with ZANDIK+ on\n"
         "  --play FILE          play an input movie from its starting state\n"
         "  --record FILE        switch the machine on afresh and record a movie into\n"
         "                       FILE, written when the recording ends: F9, a state\n"
         "                       loaded, rewind, or the end of the program\n"
         "  --mute               play without sound, without opening a sound device\n"
         "  --run-ahead N        show the picture N frames ahead (0 to 4, remembered; F8)\n"
         "  --version            print the version and the source revision, then exit\n"
         "  -h, --help           print this text, then exit\n"
         "--help and --version act before anything else and win over every other word;\n"
         "other words starting with - are ignored. F1 in the game lists the keys.\n"
         "Settings, statistics, states, movies and screenshots are kept in the zandik\n"
         "folder of the configuration directory, or, when a file portable.txt is beside\n"
         "the program, in the folder data/zandik beside it.\n"
         "Exit status: 0 when the game is quit, 1 after the ROM problem window or an\n"
         "error of the game loop.\n";
}

// tm counts years from 1900 and months from 0, hence the offsets; the stamp ends with a space
// before the message.
std::string LogLine(std::string_view msg, std::time_t when) {
  const std::tm t = persist::LocalTime(when);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return stamp + std::string(msg);
}

platform::Status ErrApp::Update() {
  // KeyDuration of 1 is the first frame of a press, so Escape ends the window once per press.
  if (p_.KeyDuration(platform::Key::Escape) == 1) return platform::Status::Termination();
  return platform::Status::Continue();
}

void ErrApp::Draw(platform::Image& screen) { p_.DebugPrint(screen, msg_, 6, 6); }

int ShowError(platform::Platform& p, const std::string& msg, std::ostream& log) {
  // The message is logged before the window opens, so it survives even if the window cannot be
  // shown.
  log << LogLine(msg, std::time(nullptr)) << '\n' << std::flush;
  p.SetWindowTitle("Zandik - ROM problem");
  p.SetWindowSize(960, 720);
  ErrApp app(p, msg);
  // However the window ends, even by a failure of the loop, the answer is 1.
  (void)p.Run(app);
  return 1;
}

Result<Program> NewProgram(platform::Platform& p, const Args& a) {
  std::vector<std::filesystem::path> zips;
  for (const std::string& z : a.Zips) zips.push_back(persist::PathFromUtf8(z));
  const ConfigChoice cfg = ChooseConfig(cabinet::executablePath(), cabinet::userConfigDir());
  // No cabinet exists yet to show a toast, so the configuration problem goes only to stderr; its
  // toast is said once the cabinet is made.
  if (!cfg.Problem.empty()) std::cerr << LogLine(cfg.Problem, std::time(nullptr)) << '\n';
  cabinet::Options opts;
  opts.Classic = a.Classic;
  opts.Plus = a.Plus;
  opts.ConfigDir = cfg.Dir;
  std::string runAheadProblem;
  if (a.RunAhead) {
    opts.RunAhead = cabinet::parseRunAhead(*a.RunAhead);
    // A value that does not parse leaves opts.RunAhead empty, so the cabinet keeps its remembered
    // setting.
    if (!opts.RunAhead) runAheadProblem = cabinet::runAheadProblem(*a.RunAhead);
  }
  auto made = cabinet::New(p, zips, opts);
  if (!made.Ok()) return made.Error();
  Program prog;
  cabinet::Cabinet* cab = made.Value().get();
  if (!cfg.Toast.empty()) cab->say(cfg.Toast);
  if (!runAheadProblem.empty()) {
    // The game plays on with the remembered choice.
    std::cerr << LogLine(runAheadProblem + "; the remembered run-ahead applies", std::time(nullptr)) << '\n';
    cab->say("--RUN-AHEAD IGNORED");
  }
  if (!a.Play.empty()) {
    std::string bytes;
    std::string err;
    // The movie file is read with the state-file size limit; a read failure and a rejected movie
    // end in the same log line and toast.
    if (const Result<void> read = persist::ReadFile(a.Play, bytes, persist::StateFileLimit); !read.Ok()) {
      err = read.Error().Text;
    } else if (const Result<void> r =
                   cab->playMovie(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
               !r.Ok()) {
      err = r.Error().Text;
    }
    if (!err.empty()) {
      std::cerr << LogLine(persist::Echo(a.Play, 160) + ": " + err, std::time(nullptr)) << '\n';
      cab->say("MOVIE NOT PLAYED");
    }
  }
  if (!a.Record.empty()) {
    // The file is written only when the recording ends: say now if it cannot be.
    const std::filesystem::path file = persist::PathFromUtf8(a.Record);
    std::error_code ec;
    // A bare file name has no parent, so the current folder is checked.
    const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
    std::string err;
    if (!std::filesystem::is_directory(dir, ec)) {
      err = "there is no folder " + persist::Utf8FromPath(dir);
    } else if (std::filesystem::is_directory(file, ec)) {
      err = "it is a folder";
    } else if (!cab->recordFromPowerOn(file)) {
      err = "a movie is playing";
    }
    if (err.empty()) {
      cab->say("RECORDING");
    } else {
      std::cerr << LogLine(a.Record + ": not recorded: " + err, std::time(nullptr)) << '\n';
      cab->say("MOVIE NOT RECORDED");
    }
  }
  // Close keeps a raw pointer to the cabinet, valid only while prog.Game owns it, so it must run
  // before Game is destroyed.
  prog.Close = [cab] {
    // A recording still going ends with the program; a movie that cannot be written
    // is worth a line, since no toast is seen any more.
    if (const std::string err = cab->endRecording(); !err.empty()) {
      std::cerr << LogLine("the movie was not saved: " + err, std::time(nullptr)) << '\n';
    }
    cab->Close();
  };
  prog.Game = std::move(made.Value());
  return Result<Program>(std::move(prog));
}

int Start(platform::Platform& p, const Args& a, std::ostream& log) {
  auto made = NewProgram(p, a);
  if (!made.Ok()) return ShowError(p, made.Error().Text, log);
  return RunProgram(p, made.Value(), log);
}

int RunProgram(platform::Platform& p, Program& prog, std::ostream& log) {
  p.SetWindowTitle("Zandik");
  p.SetWindowSize(1194, 672);
  p.SetWindowResizable(true);
  p.SetUpdatesPerSecond(60);
  // Run returns an error text when the loop fails; Close runs in both cases before the status is
  // chosen.
  const std::optional<std::string> err = p.Run(*prog.Game);
  if (prog.Close) prog.Close();
  if (err) {
    log << LogLine(*err, std::time(nullptr)) << '\n' << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace zandik::app
