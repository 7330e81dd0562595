// Play statistics, watched from outside the running game.
//
// The tracker never changes the game. Once per frame it reads a few bytes of the main
// processor's work RAM (whether a game is on, the BCD score, the counter of wolves
// left), and the board hands it every sound command as the game writes it; command 1
// is the sound of an arrow leaving the bow. From these it keeps the counts of the game
// in progress and of all time; only the all-time counts are saved, to stats.json.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zandik::board {
struct Board;
}

namespace zandik::stats {

struct Counts {
  int64_t Games = 0;
  int64_t Arrows = 0;
  int64_t Wolves = 0;
  int64_t BestScore = 0;
  int64_t BestAcc = 0;  // tenths of a percent, from games of at least 20 arrows
  friend bool operator==(const Counts&, const Counts&) = default;
};

// Game memory, as main processor addresses and as indexes into the board's work RAM.
inline constexpr uint16_t kPlayingAddr = 0x8806;
inline constexpr uint16_t kScoreAddr = 0x88A2;
inline constexpr uint16_t kWolvesLeftAddr = 0x8901;
inline constexpr uint16_t kRAMBase = 0x8800;

// Games of fewer arrows than this never set the best accuracy.
inline constexpr int64_t kMinArrowsForBest = 20;

struct Tracker {
  board::Board* b = nullptr;
  bool Active = false;
  Counts Game;  // its Games and BestAcc stay 0
  Counts Life;  // the only part saved
  int64_t Score = 0;
  int64_t WolvesLeft = 0;
  bool Dirty = false;
  int64_t prevLeft = 0;
  // A state was loaded or rewind was used during the game in progress: its arrows and
  // wolves count, but it cannot set the best score or the best accuracy.
  bool Assisted = false;

  // Watches board from now on and takes over its OnSound callback.
  void Attach(board::Board& board);
  // Looks at the game once; called right after each board frame.
  void Frame();
  // The board's state was just replaced (a state loaded, play rewound). A game on the
  // board goes on being watched, assisted, without being counted as a new game.
  void Resync();
  // Every sound command the game writes, in the middle of a frame.
  void onSound(uint8_t command);
  // Writes the all-time counts; an empty result means success and clears Dirty.
  std::string Save(const std::string& path);
  // Takes what it can from the file; a missing or malformed file changes nothing.
  // Returns why a file that is there could not be read (a folder, a pipe, a file
  // beyond persist::SmallFileLimit), else an empty text.
  std::string Load(const std::string& path);

 private:
  uint8_t peek(uint16_t addr) const;
  void endGame();
};

std::unique_ptr<Tracker> New();

// Wolves per arrow in tenths of a percent, at most 1,000; 0 without arrows.
int64_t Accuracy(const Counts& c);
// Two BCD digits; nibbles above 9 are taken at face value (0x0A is 10).
int64_t bcd(uint8_t x);
// The exact text of stats.json for these counts.
std::string Encode(const Counts& c);

}  // namespace zandik::stats
