// The program entry: the command line, the ROM problem window, and running
// the game in its window until the player quits.
//
// Everything here talks to the game loop through platform::Platform, so the
// whole start-up can be driven by the scripted platform in tests; main.cpp
// only supplies the SDL platform and the process's streams.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zandik::app {

struct Args {
  std::vector<std::string> Zips;  // positional words, in command-line order
  bool Classic = false;
  bool Plus = false;
  std::string Play;  // --play FILE: an input movie to play from the start
  bool Help = false;     // --help: print the usage and exit, whatever else is given
  bool Version = false;  // --version: print the version and exit (--help wins)
  bool Mute = false;     // --mute: play without opening a sound device
  std::string Record = {};  // --record FILE: record a movie from power-on into FILE
  // --run-ahead N: the word after it as given ("" when none follows); checked when the
  // game is built.
  std::optional<std::string> RunAhead = std::nullopt;
  friend bool operator==(const Args&, const Args&) = default;
};

// Scans the words after the program name. Flags match exactly and may repeat;
// other words starting with '-' and empty words are skipped without a message.
Args ParseArgs(const std::vector<std::string>& words);

// The text --help prints: the command line, the keys' home, the exit statuses.
std::string Usage();

// "2006/01/02 15:04:05 msg" with the local date and time of `when`.
std::string LogLine(std::string_view msg, std::time_t when);

// The error window's game object: the message at (6, 6) of a 320 x 240
// logical screen, until Escape.
class ErrApp final : public platform::Game {
 public:
  ErrApp(platform::Platform& p, std::string msg) : p_(p), msg_(std::move(msg)) {}
  platform::Status Update() override;
  void Draw(platform::Image& screen) override;
  platform::Size Layout(int, int) override { return {320, 240}; }

 private:
  platform::Platform& p_;
  std::string msg_;
};

// Logs msg, shows it in the ROM problem window until it is closed or Escape
// is pressed, and returns the exit status, always 1.
int ShowError(platform::Platform& p, const std::string& msg, std::ostream& log);

// The game the main window runs and what to do after the loop: stop the
// audio and save.
struct Program {
  std::unique_ptr<platform::Game> Game;
  std::function<void()> Close;
};

// Builds the game for these arguments, or returns the text for the error window.
Result<Program> NewProgram(platform::Platform& p, const Args& a);

// Runs prog in the main window, then closes it (whatever the loop's result):
// 0 when the loop ended normally, 1 after logging a loop error.
int RunProgram(platform::Platform& p, Program& prog, std::ostream& log);

// The whole run after the command line: returns the process's exit status.
int Start(platform::Platform& p, const Args& a, std::ostream& log);

}  // namespace zandik::app
