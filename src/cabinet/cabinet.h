// The cabinet: the game object the game loop drives.
//
// It owns the machine (machine/machine.h: the board, its graphics, the statistics
// tracker, the coin pulse, the pad logic, states, movies and rewind), the pixel
// buffers of the three views, the audio ring and its player and the DIP editor.
// Each update reads the gamepads through the machine's pad logic, handles the global
// keys (fullscreen, machine reset), then either feeds the DIP editor or gives the
// machine the game's controls, runs exactly one machine frame and hands its samples
// to the ring. Each draw fills the shown canvas (editor, classic portrait picture or the
// landscape composition with its side columns), puts a toast over it when one is due
// and presents it at the largest whole scale that fits the window, centred; a window
// smaller than the canvas gets a fractional scale.
//
// Everything here runs on the game-loop thread except the ring's Read, which the
// audio player calls on its own thread; the ring's lock is the only lock. The
// cabinet reaches the window, input and audio only through platform::Platform.
#pragma once

#include <array>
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
#include "cabinet/ring.h"
#include "cabinet/settings.h"
#include "dipui/dipui.h"
#include "image/image.h"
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
inline constexpr int64_t toastUpdates = 120;
// Save-state slots, 0 to 9.
inline constexpr int stateSlots = 10;
inline constexpr int64_t statsSavePeriod = 600;
// The cursor hides after more idle updates than this; the DIP button's highlight goes
// off one update earlier.
inline constexpr int64_t cursorIdleUpdates = 120;

// What the program leaves at its usual values and the runner and tests choose.
struct Options {
  // The rewind history's bounds; no frames: none is kept (a run that never rewinds).
  std::size_t RewindBudget = machine::rewindBudget;
  std::size_t RewindFrames = machine::rewindFrames;
  // Steady-clock nanoseconds, by which fast-forward fits its frames into an update; a
  // clock that stands still always runs the full ffMaxFrames.
  std::function<int64_t()> Clock = steadyNow;
  // The program's name, as the header of the movies it records says.
  std::string Program = "zandik";
};

class Cabinet final : public platform::Game {
 public:
  // An empty cabinet on a platform; New builds the rest. configDir is the user's
  // configuration directory (unset: nothing is read or written).
  Cabinet(platform::Platform& plat, std::optional<std::filesystem::path> configDir);
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;
  ~Cabinet() override;

  platform::Status Update() override;
  void Draw(platform::Image& target) override;
  platform::Size Layout(int outsideW, int outsideH) override;
  // Stops the audio and saves the statistics, then the settings.
  void Close();

  // Ends the loop, except inside a host program during a game: then the game is
  // abandoned (machine reset, no end-of-game accounting) and the loop goes on.
  platform::Status quit();
  // Shows a toast for toastUpdates updates, replacing any other.
  void say(std::string_view text);
  // A window position on the canvas of the last draw; (-1, -1) before the first draw.
  platform::Point canvas(int x, int y) const;

  // <config dir>/zandik/<name>, or empty when there is no configuration folder.
  std::filesystem::path configFile(std::string_view name) const;
  void saveSettings();
  void saveStats();
  // Readies pause, fast-forward and the bindings (controls.json) for a context at rate.
  void startComfort(int rate);
  // The board's samples of the last update, as handed to the ring.
  std::span<const float> frameSamples() const { return samples; }
  machine::Machine& machine() { return *m; }
  const machine::Machine& machine() const { return *m; }

  // Fields, in the order of the design.
  // The canvases (sizes in present/geometry.h).
  image::RGBA up;      // the classic view's canvas, upright
  image::RGBA hud;     // the upright score layer (no sprites), a working picture
  image::RGBA dipImg;  // the editor's canvas
  image::RGBA land;    // the landscape canvas
  std::unique_ptr<platform::Image> screen;  // absent until the first draw
  int64_t view = 0;    // 0 landscape, 1 classic
  bool plus = false;   // statistics mode
  std::unique_ptr<cabinet::ring> ring;
  int64_t frames = 0;  // updates completed
  std::string toast;
  int64_t toastT = 0;  // updates left to show toast
  dipui::Screen dip;
  bool hoverBtn = false;
  std::array<bool, 5> prevNav{};  // left, right, up, down, confirm at the last editor update
  int dipMX = 0, dipMY = 0;       // the last pointer position the editor handled
  double k = 0;                   // scale of the last draw; 0 before the first
  double ox = 0, oy = 0;          // the canvas's top-left corner in the window
  int mouseX = 0, mouseY = 0;     // pointer position at the previous update
  int64_t idle = 0;               // updates without pointer activity
  std::unique_ptr<platform::Player> player;  // absent after Close
  bool embedded = false;

  // Save states, rewind and input movies (states.cpp).
  int slot = 0;                     // the slot the save and load keys use
  std::filesystem::path lastMovie;  // the last recording saved
  // Plays a movie file from its starting state. An error changes nothing.
  Result<void> playMovie(std::span<const uint8_t> file);
  // Switches the machine on afresh (its DIP banks as set) and records from there into
  // file, which is written when the recording ends: F9, a state loaded, rewind, or
  // Close. False while a movie plays.
  bool recordFromPowerOn(const std::filesystem::path& file);
  // Ends a recording under way and writes it; the write's error, or empty.
  std::string endRecording();

  // Pause, fast-forward, screenshots, help and the bindings (comfort.cpp).
  comfort cf;

 private:
  bool pressed(platform::Key key) const;
  bool pressed(act a) const;
  bool held(act a) const;
  // Opens the editor; focusFirst puts the focus on its first region.
  void openDips(bool focusFirst);
  void updateDips(const machine::padState& ps);
  void updateButton();
  machine::Controls gameControls(const machine::padState& ps) const;
  void drawLandscape();
  void updateStates();
  // One update back through the history while held; true when the update did that
  // instead of playing.
  bool rewindStep(bool held);
  void saveSlot();
  void loadSlot();
  void toggleRecording();
  std::string saveMovie();
  machine::recording recordingFrom(machine::Start s) const;
  std::filesystem::path stateFile(int n, std::string_view ext) const;

  // comfort.cpp
  void comfortInput(const padExtra& pads);
  void setPaused(bool on);
  // The board frames of one update (none while paused) with their sound and statistics.
  void runFrames();
  void writeSound();
  void screenshot(const image::RGBA& canvas);

  platform::Platform& p;
  std::optional<std::filesystem::path> cfgDir;
  std::string program;             // the program's name for movie headers
  std::filesystem::path recordTo;  // where the recording under way goes; empty: movies/
  std::unique_ptr<machine::Machine> m;

  friend Result<std::unique_ptr<Cabinet>> build(platform::Platform&, const assets::ROMs&, bool, bool,
                                                          platform::AudioContext*, bool,
                                                          std::optional<std::filesystem::path>, const Options&);
  std::vector<float> samples;  // one frame's audio, storage reused
  std::vector<uint8_t> stateBuf;  // a state file, storage reused
};

// Builds the cabinet: the ROM set from zips (searched for when empty), the board, the
// saved settings and the flags (classic wins over plus), the editor, the statistics
// and the audio player on audio (or on a context of its own at 48,000 Hz). Fails with
// the ROM problem text or the audio error. configDir is the user's configuration
// directory; nothing is read or written without one.
Result<std::unique_ptr<Cabinet>> New(platform::Platform& p, const std::vector<std::filesystem::path>& zips,
                                               bool classic, bool plus, platform::AudioContext* audio, bool embedded,
                                               std::optional<std::filesystem::path> configDir = userConfigDir(),
                                               const Options& opts = {});

// The same from a ROM set already loaded.
Result<std::unique_ptr<Cabinet>> build(platform::Platform& p, const assets::ROMs& roms, bool classic,
                                                 bool plus, platform::AudioContext* audio, bool embedded,
                                                 std::optional<std::filesystem::path> configDir,
                                                 const Options& opts = {});

}  // namespace zandik::cabinet
