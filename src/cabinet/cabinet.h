// The cabinet: the game object the game loop drives.
//
// It owns the machine (machine/machine.h: the board, its graphics, the statistics
// tracker, the coin pulse, the pad logic, states, movies and rewind) and what a player
// sees and touches around it, each part with its own state:
//   keys      the bindings, and the keys and pads read through them (keys.h, controls.h)
//   display   the canvases, their place in the window and the toast (display.h)
//   editor    the DIP switch editor's opening, closing and input (editor.h)
//   comforts  pause, frame advance, fast-forward, screenshots, help (comfort.h)
//   run-ahead the choice of how far the picture looks ahead, its key and its file
//             (runahead.h); the machine does the looking
//   the audio ring and its player (ring.h), the settings and statistics files
//   (settings.h), the save-state slots and movie files (states.cpp)
//
// Update (cabinet.cpp) reads top-down in the order of its steps: the pads through the
// machine's pad logic, the comforts, the global keys, the pointer's idleness, then
// either the editor's input or the game's controls into the machine with the view,
// statistics, editor and state keys, then the update's frames (or one step back) and
// the look ahead, their sound into the ring, the counters. Draw fills the shown canvas
// (the editor, the classic portrait picture or the landscape composition with its side
// columns, both drawn from the machine's shown board), lays the screenshot, help and
// toast over it and presents it at the largest whole scale that fits the window,
// centred.
//
// Everything here runs on the game-loop thread except the ring's Read, which the
// audio player calls on its own thread; the ring's lock is the only lock. The
// cabinet reaches the window, input and audio only through platform::Platform.
//
// Run-ahead: after an update's frame the machine looks its chosen number of frames
// further, for the picture alone. It rests while fast-forwarding (only the newest fast
// frame is seen, and that is ahead already), while rewinding (rewind shows the
// committed past) and while the DIP editor covers the picture; a paused game keeps
// the picture it looked ahead to, and frame advance looks ahead as play does, so each
// advance moves the picture one frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/roms.h"
#include "cabinet/comfort.h"
#include "cabinet/display.h"
#include "cabinet/editor.h"
#include "cabinet/keys.h"
#include "cabinet/ring.h"
#include "cabinet/settings.h"
#include "error/error.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace zandik::cabinet {

inline constexpr int ownSampleRate = 48000;
// The board makes 60.606 frames a second of its own time but runs one frame per
// 60 Hz update; its audio is resampled by the same ratio so each frame's samples
// last exactly one update.
inline constexpr double boardFramesPerSecond = 60.60606060606061;
inline constexpr double updatesPerSecond = 60;
inline constexpr std::chrono::milliseconds playerBuffer{70};
// Save-state slots, 0 to 9.
inline constexpr int stateSlots = 10;
inline constexpr int64_t statsSavePeriod = 600;
// The cursor hides after more idle updates than this; the DIP button's highlight goes
// off one update earlier.
inline constexpr int64_t cursorIdleUpdates = 120;

// How the cabinet is made. The program gives the ROM zips, the flags and nothing else.
struct Options {
  bool Classic = false;  // the classic view, statistics mode off (wins over Plus)
  bool Plus = false;     // the landscape view with statistics mode on
  // The host's audio context; none: one of the cabinet's own at 48,000 Hz.
  platform::AudioContext* Audio = nullptr;
  // Inside a host program: quitting during a game abandons the game instead.
  bool Embedded = false;
  // The user's configuration directory; none: nothing is read or written.
  std::optional<std::filesystem::path> ConfigDir;
  // The rewind history's bounds; no frames: none is kept (a run that never rewinds).
  std::size_t RewindBudget = machine::rewindBudget;
  std::size_t RewindFrames = machine::rewindFrames;
  // Steady-clock nanoseconds, by which fast-forward fits its frames into an update; a
  // clock that stands still always runs the full ffMaxFrames.
  std::function<int64_t()> Clock = steadyNow;
  // The program's name, as the header of the movies it records says.
  std::string Program = "zandik";
  // Run-ahead frames chosen on the command line; unset: the remembered choice
  // (runahead.h).
  std::optional<int> RunAhead = std::nullopt;
};

class Cabinet final : public platform::Game {
 public:
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;
  ~Cabinet() override;

  platform::Status Update() override;
  void Draw(platform::Image& target) override;
  platform::Size Layout(int outsideW, int outsideH) override;
  // Stops the audio and saves the statistics, then the settings and the run-ahead
  // choice.
  void Close();
  // Saves the statistics (when changed), then the settings and the run-ahead choice
  // (when changed), now.
  void Save();

  // Shows a toast for toastUpdates updates, replacing any other.
  void say(std::string_view text) { d.say(text); }
  // A window position on the canvas of the last draw; (-1, -1) before the first draw.
  platform::Point canvas(int x, int y) const { return d.canvas(x, y); }
  // Plays a movie file from its starting state. An error changes nothing.
  Result<void> playMovie(std::span<const uint8_t> file);
  // Switches the machine on afresh (its DIP banks as set) and records from there into
  // file, which is written when the recording ends: F9, a state loaded, rewind, or
  // Close. False while a movie plays.
  bool recordFromPowerOn(const std::filesystem::path& file);
  // Ends a recording under way and writes it; the write's error, or empty.
  std::string endRecording();
  // <config dir>/zandik/<name>, or empty when there is no configuration folder.
  std::filesystem::path configFile(std::string_view name) const;

  // ---- what the runner and the tests look at ----
  // The machine, which a test may also play (its board's memory, its tracker).
  machine::Machine& machine() { return *m; }
  const machine::Machine& machine() const { return *m; }
  // The canvas of the last draw, as shown (toast and help included); null before it.
  const image::RGBA* shown() const { return d.shown(); }
  const display& screen() const { return d; }
  const dipui::Screen& editorScreen() const { return ed->screen(); }
  bool editorOpen() const { return ed->open(); }
  bool dipButtonLit() const { return ed->buttonLit(); }
  const comforts& comfort() const { return cf; }
  const controls& bindings() const { return k.bindings(); }
  // 0 landscape, 1 classic.
  int64_t view() const { return view_; }
  bool plus() const { return plus_; }
  // Updates completed; updates without pointer activity.
  int64_t frames() const { return frames_; }
  int64_t idle() const { return idle_; }
  // The samples of the last update, as handed to the ring; the ring.
  std::span<const float> frameSamples() const { return samples; }
  const ring& audio() const { return *ring_; }
  bool playerOpen() const { return player != nullptr; }
  // The last movie saved.
  const std::filesystem::path& lastMovie() const { return movieFile; }

 private:
  Cabinet(platform::Platform& plat, std::unique_ptr<machine::Machine> machine, int rate,
          const controlsRead& bindings, const Options& o);
  friend Result<std::unique_ptr<Cabinet>> build(platform::Platform& p, const assets::ROMs& roms, Options o);

  // The steps of an update (cabinet.cpp).
  platform::Status quit();
  void pointer();
  void gameKeys(const machine::padState& ps);
  machine::Controls gameControls(const machine::padState& ps) const;

  // Settings and statistics files.
  void saveSettings();
  void saveStats();

  // Run-ahead's choice (runahead.h): the next one, with its toast, remembered at once;
  // runahead.json written when the choice differs from what it holds.
  void cycleRunAhead();
  void saveRunAhead();

  // Save-state slots and movies (states.cpp).
  void stateKeys();
  void saveSlot();
  void loadSlot();
  // One update back through the machine's history, silently.
  void stepBack();
  void toggleRecording();
  Result<void> saveMovie();
  machine::recording recordingFrom(machine::Start s) const;
  std::filesystem::path stateFile(int n, std::string_view ext) const;

  platform::Platform& p;
  std::optional<std::filesystem::path> cfgDir;
  std::string program;             // the program's name for movie headers
  std::filesystem::path recordTo;  // where the recording under way goes; empty: movies/
  std::unique_ptr<machine::Machine> m;
  keys k;
  display d;
  std::unique_ptr<editor> ed;
  comforts cf;
  std::unique_ptr<cabinet::ring> ring_;
  std::unique_ptr<platform::Player> player;  // absent after Close
  std::vector<float> samples;                // one update's sound, storage reused
  bool embedded;
  int64_t view_ = 0;  // 0 landscape, 1 classic
  bool plus_ = false;
  int64_t frames_ = 0;
  int mouseX = 0, mouseY = 0;  // pointer position at the previous update
  int64_t idle_ = 0;
  int slot = 0;                      // the slot the save and load keys use
  std::filesystem::path movieFile;   // the last recording saved
  std::vector<uint8_t> stateBuf;     // a state file, storage reused
  int savedRunAhead = 0;             // the run-ahead choice runahead.json holds
};

// Builds the cabinet: the ROM set from zips (searched for when empty), the machine, the
// saved settings and the flags (classic wins over plus), the editor, the statistics
// and the audio player. Fails with the ROM problem text or the audio error.
Result<std::unique_ptr<Cabinet>> New(platform::Platform& p, const std::vector<std::filesystem::path>& zips,
                                     Options o);
// The same from a ROM set already loaded.
Result<std::unique_ptr<Cabinet>> build(platform::Platform& p, const assets::ROMs& roms, Options o);

}  // namespace zandik::cabinet
