// The machine: the board with everything around it that decides what it does next,
// shared by every front end (the desktop program, the headless runner, the libretro
// core).
//
// It owns the board, the graphics decoded from the ROM set, the ROM set's fingerprint,
// the statistics tracker, the coin pulse, the pad logic, the movie being recorded or
// played and the rewind history. Front ends own what a player sees and touches around
// it: windows, canvases, toasts, keys and their bindings, files and folders, the
// audio device. They never compose input bytes or write the machine's state themselves.
//
// One update, as a front end drives it:
//   Pads(padInput)     the combined gamepads through the pad logic (pad.h): this
//                      update's flags, whatever else the update does
//   Input(Controls)    the logical controls into In0, In1, In2, spending one update of
//                      the coin pulse (input.h); Release() instead lets every control go
//   RunFrame(samples)  the movie's record or replay point (the one place where movies
//                      meet the board), one board frame, its samples, the tracker
//   LookAhead()        with run-ahead on: the frames beyond the committed one, for
//                      the picture only (below)
//   Remember()         the rewind history takes the board as the update left it
// Fast-forward runs several frames on one update's input; a paused update runs none.
// Front ends draw the picture from Shown(), the board itself unless a look ahead
// holds a picture.
//
// Run-ahead: a game that answers a control some frames after it reads it can be
// shown that much sooner. After the committed frame, which alone makes sound, counts
// for the statistics and goes into movies and the rewind history, the machine takes a
// snapshot of the board, runs RunAhead() frames more on the same controls (a coin
// pulse runs on) without sound and without statistics, keeps their last picture and
// puts the board back. The committed frames are exactly those of a machine without
// run-ahead.
//
// States come in two kinds (Kind): what a player saves and loads (the program's slots,
// a movie's start) and the whole machine exactly (a host's own states: RetroArch's
// saves, rewind and run-ahead). Both are state files (state/state.h) with the board's
// section and the machine's own; each component lists its fields beside its
// definition (z80/state.h, ay8910/state.h, board/state.h, stats/state.h, pad.h). A
// whole file is checked, every section and every value, before anything is replaced:
// a refused state changes nothing.
//
// A frame a host runs only to look ahead and then takes back (run-ahead) is run with
// Stats::Ignored: the tracker neither sees its sound commands nor looks at it.
//
// What moved here: the input composition (the cabinet's and the core's), the coin
// pulse, the pad logic (cabinet/padlogic), the core's machine record, its state section
// and its snapshot and restore, the cabinet's state section and its loading, movies and
// StateHash (cabinet/movie), the rewind history (cabinet/rewind) and the recording and
// replay of frames (cabinet/states.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/roms.h"
#include "board/board.h"
#include "board/gfx.h"
#include "board/state.h"
#include "machine/input.h"
#include "machine/movie.h"
#include "machine/pad.h"
#include "machine/rewind.h"
#include "machine/runahead.h"
#include "state/state.h"
#include "stats/stats.h"

namespace zandik::machine {

// The machine's own sections of a state file. A player's state holds the coin pulse
// (i64); the whole machine's holds the coin pulse, the pad logic and the tracker, in
// that order. (The tags are those the program's and the libretro core's states have
// always carried.)
inline constexpr uint32_t playerTag = state::Tag("CABN");
inline constexpr uint32_t wholeTag = state::Tag("RETR");

enum class Kind : uint8_t {
  // A player's state: a save slot, the start of a movie. The board and the coin pulse.
  // Loading one leaves the pad logic alone and tells the tracker, which counts no game
  // for it and marks a game in progress as assisted (no best score or accuracy).
  Player,
  // The whole machine, exactly: the board, the coin pulse, the pad logic and the
  // tracker. A host's states, which go back and forth in time.
  Whole,
};

// Whether a frame counts for the statistics.
enum class Stats : uint8_t { Counted, Ignored };

// What a recording's header says about its making, beside what the machine knows.
struct recording {
  Start Begins = Start::State;
  std::string Program = {};                 // the recording program's name ("zandik")
  std::string Version = {}, Revision = {};  // its version and source revision
  uint8_t View = 0;              // 0 landscape, 1 classic, as the player saw it
  bool Plus = false;             // statistics mode
};

// One update's assists, as the front end chose them.
struct assists {
  bool Paused = false;   // the game stands still in this update
  bool Advance = false;  // ... but runs one frame (frame advance)
  bool Fast = false;     // several frames run in this update
  uint8_t RunAhead = 0;  // frames shown ahead of the game
};

// The most frames an update can look ahead.
inline constexpr int maxRunAhead = 4;

struct Options {
  // The board's output rate, in samples per second of emulated time.
  int Rate = 48000;
  // The rewind history's bounds; no frames: no history is kept.
  std::size_t RewindBudget = rewindBudget;
  std::size_t RewindFrames = rewindFrames;
};

class Machine {
 public:
  // A machine at power-on, its board at the factory DIP settings.
  Machine(const assets::ROMs& roms, const Options& o);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- one update ----
  // The pad logic's flags for this update; advances it.
  padState Pads(const padInput& in);
  // The input bytes from the controls, one update of the coin pulse spent.
  void Input(const Controls& c);
  // Every control released (the DIP editor is open); the coin pulse waits.
  void Release();
  // One board frame (the movie's inputs replace the board's while one plays; the
  // inputs go into the recording while one is made), its samples into samples
  // (replaced, storage reused), then the tracker's look at the game. A frame that
  // does not count (Stats::Ignored, run to look ahead and then taken back) is no
  // movie frame: it runs on the board's inputs as they are and is not recorded.
  void RunFrame(std::vector<float>& samples, Stats s = Stats::Counted);

  // The machine reset (both processors restart; RAM stays), counted into a recording.
  void Reset();
  // The machine reset of a game given up: the tracker gives it no end-of-game
  // accounting.
  void AbandonGame();
  // The board as it was made, its DIP banks as they are now (switches stay where they
  // are set); the coin pulse ends and the tracker sees no game. Ends a movie being
  // played or recorded (a movie cannot hold a power-on; the recording is dropped).
  void PowerOn();

  // ---- states ----
  // The state file of this kind into file (replaced, storage reused). Fails only
  // while the board holds more undrained samples than a state can (never between
  // frames).
  std::string SaveState(Kind k, std::vector<uint8_t>& file);
  // Checks the whole file (framing, ROM set, board, the machine's section), then
  // replaces what the kind covers. A player's state without a coin pulse has none
  // running. On an error (its kind: the file check that failed, or Malformed for a
  // section) nothing changes.
  Result<void> LoadState(Kind k, std::span<const uint8_t> file);

  // ---- movies ----
  // Starts recording: from the machine as it is (Start::State), or from the machine
  // switched on afresh (Start::PowerOn, as PowerOn does). The header notes who records
  // and what the player sees; false while a movie plays or when the state cannot be
  // taken.
  bool StartRecording(const recording& r = {});
  // The recording's movie file, its last hash taken; the recording ends.
  std::vector<uint8_t> StopRecording();
  // This update's assists, told before its frames run; noted into a recording (see
  // movie.h: Assist). An update with none closes the stretches that were open.
  void Assisted(const assists& a);
  // Plays a movie file from its starting state (loaded as a player's state). The file
  // is checked whole; an error changes nothing. A recording under way is dropped.
  // A movie with hashes is checked against them as it plays, when the board runs at
  // the output rate it was recorded at (the rate shapes the sound path's state).
  Result<void> PlayMovie(std::span<const uint8_t> file);
  void StopPlaying() { playing_ = false; }
  bool Recording() const { return recording_; }
  bool Playing() const { return playing_; }
  // Frames of the movie given to the board so far.
  std::size_t MovieFrame() const { return played_; }
  // The header of the movie played last (nothing for a movie without one).
  const std::optional<movieHeader>& MovieHeader() const { return play_.Header; }
  // The checks of the movie played last: hashes that matched, and the frame of the
  // first that did not (0: none so far). Nothing is checked when the rate differs.
  bool MovieChecked() const { return checking_; }
  std::size_t MovieMatched() const { return matched_; }
  std::size_t MovieDeparted() const { return departed_; }

  // ---- rewind ----
  // The board as this played update left it, into the history.
  void Remember() { history_.capture(*b_); }
  // One update back; false, with nothing changed, when the history is empty. The
  // tracker is told, as for a player's state.
  bool StepBack();
  std::size_t HistoryFrames() const { return history_.frames(); }

  // ---- run-ahead ----
  // Frames each look ahead runs, 0 (off) to maxRunAhead; other values are clamped.
  // The front end's choice, kept here so that whatever records play can note it.
  void SetRunAhead(int frames);
  int RunAhead() const { return ahead_; }
  // After an update's committed frame: RunAhead() frames more on the controls of the
  // last Input (a running coin pulse goes on; with every control released, or while a
  // movie plays, the input bytes stay as they are), without sound and without
  // statistics; their last picture is kept for Shown and the board is put back
  // exactly. Off, or with more samples undrained than a snapshot holds: nothing.
  void LookAhead();
  // The board the picture is drawn from: the looked-ahead picture until the machine
  // next changes (a frame, a reset, a loaded state, a step back), else the board.
  const board::Board& Shown() const { return shownAhead_ > 0 ? *shown_ : *b_; }
  // Frames the shown picture is ahead of the machine (0: the board's own).
  int ShownAhead() const { return shownAhead_; }

  // ---- looking ----
  // The whole machine state's hash (StateHash of the board).
  std::string Hash() const { return StateHash(*b_); }
  // The SHA-256 of each ROM file of the set, in the ROM table's order.
  const state::FileDigests& FileDigests() const { return files_; }
  int Rate() const { return rate_; }
  board::Board& Board() { return *b_; }
  const board::Board& Board() const { return *b_; }
  const board::Gfx& Gfx() const { return *gfx_; }
  stats::Tracker& Tracker() { return tr_; }
  const stats::Tracker& Tracker() const { return tr_; }
  const state::Digest& Fingerprint() const { return print_; }
  int64_t CoinPulse() const { return coin_; }
  const padTracker& PadLogic() const { return pad_; }

 private:
  // Checks the sections of a decoded file or a movie's start, then loads them.
  Result<void> load(Kind k, std::span<const state::View> sections);
  void ownSection(Kind k, state::Section& out);
  uint64_t hashNow() { return HashState(*b_, hashBuf_); }
  // The recording's hash after its last frame, taken before anything else changes
  // the board (a reset, a state loaded, rewind) or when the recording stops.
  void takeEnd();
  void checkReplay();

  std::unique_ptr<board::Board> b_;
  std::unique_ptr<board::Gfx> gfx_;
  state::Digest print_;
  stats::Tracker tr_;
  bool counting_ = true;  // the frame running counts for the statistics
  int64_t coin_ = 0;      // updates left in the coin pulse
  padTracker pad_;
  std::vector<uint8_t> powerOn_;  // the board section as made

  state::FileDigests files_;
  int rate_;

  rewinder history_;
  bool recording_ = false, playing_ = false;
  movie rec_, play_;
  std::size_t played_ = 0;
  int64_t resets_ = 0;  // machine resets since the last frame
  // Recording: the hash after the last frame is taken; the assist stretches open
  // (indexes into the header's log, -1 closed), by kind.
  bool endTaken_ = true;
  checkpoint end_;
  std::array<int, lastAssist + 1> open_{};
  // Playing: checks against the movie's hashes.
  bool checking_ = false;
  std::size_t nextCheck_ = 0, matched_ = 0, departed_ = 0;
  std::vector<uint8_t> hashBuf_;  // a board section being hashed, storage reused
  std::vector<state::Section> own_;  // the machine's section for SaveState, storage reused

  // Run-ahead (runahead.cpp).
  void lookFrame(int64_t& coin);
  int ahead_ = 0;
  int shownAhead_ = 0;
  Controls held_;          // the last Input's controls, without a new coin
  bool released_ = true;   // the last input was Release (or none yet)
  std::unique_ptr<board::Board> shown_;  // holds the looked-ahead picture
  std::unique_ptr<boardSnapshot> snap_;  // the committed board during a look ahead
  std::vector<float> aheadSamples_;      // the looked-ahead frames' sound, dropped
};

}  // namespace zandik::machine
