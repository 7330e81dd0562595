#include "stats/stats.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "board/board.h"
#include "persist/persist.h"

namespace zandik::stats {

std::unique_ptr<Tracker> New() { return std::make_unique<Tracker>(); }

int64_t Accuracy(const Counts& c) {
  if (c.Arrows == 0) return 0;
  // The all-time counts come from a file anyone can edit, so the arithmetic wraps as in
  // two's complement instead of overflowing, and the one quotient that cannot be
  // represented (the most negative value divided by -1) is that value again rather
  // than a trap that would stop the program.
  const int64_t hits = static_cast<int64_t>(static_cast<uint64_t>(c.Wolves) * 1000u);
  const int64_t q = c.Arrows == -1 ? static_cast<int64_t>(0u - static_cast<uint64_t>(hits)) : hits / c.Arrows;
  return std::min<int64_t>(1000, q);
}

int64_t bcd(uint8_t x) { return (x >> 4) * 10 + (x & 0x0F); }

void Tracker::Attach(board::Board& board) {
  b = &board;
  board.OnSound = [this](uint8_t command) { onSound(command); };
}

uint8_t Tracker::peek(uint16_t addr) const { return b->RAM[addr - kRAMBase]; }

void Tracker::onSound(uint8_t command) {
  if (!Active || command != 1) return;
  Game.Arrows++;
  Life.Arrows++;
  Dirty = true;
}

void Tracker::endGame() {
  if (Assisted || Game.Arrows < kMinArrowsForBest) return;
  int64_t acc = Accuracy(Game);
  if (acc > Life.BestAcc) {
    Life.BestAcc = acc;
    Dirty = true;
  }
}

void Tracker::Frame() {
  if (b == nullptr) return;
  const bool playing = peek(kPlayingAddr) == 1;
  if (playing && !Active) {
    Game = Counts{};
    Assisted = false;
    Life.Games++;
    Dirty = true;
    prevLeft = peek(kWolvesLeftAddr);
  }
  if (!playing && Active) endGame();
  Active = playing;
  if (!playing) return;

  Score = bcd(peek(kScoreAddr)) * 10000 + bcd(peek(kScoreAddr + 1)) * 100 + bcd(peek(kScoreAddr + 2));

  // Hits take wolves off the counter a few at a time; a refill for the next round, or
  // any larger jump, is not shooting and counts nothing.
  const int64_t left = peek(kWolvesLeftAddr);
  const int64_t d = prevLeft - left;
  if (d >= 1 && d <= 4) {
    Game.Wolves += d;
    Life.Wolves += d;
    Dirty = true;
  }
  prevLeft = left;
  WolvesLeft = left;

  if (Score > Game.BestScore) Game.BestScore = Score;
  if (!Assisted && Score > Life.BestScore) {
    Life.BestScore = Score;
    Dirty = true;
  }
}

void Tracker::Resync() {
  if (b == nullptr) return;
  const bool playing = peek(kPlayingAddr) == 1;
  if (playing && !Active) Game = Counts{};
  Active = playing;
  if (!playing) return;
  Assisted = true;
  prevLeft = WolvesLeft = peek(kWolvesLeftAddr);
  Score = bcd(peek(kScoreAddr)) * 10000 + bcd(peek(kScoreAddr + 1)) * 100 + bcd(peek(kScoreAddr + 2));
}

std::string Encode(const Counts& c) {
  nlohmann::ordered_json j;
  j["Games"] = c.Games;
  j["Arrows"] = c.Arrows;
  j["Wolves"] = c.Wolves;
  j["BestScore"] = c.BestScore;
  j["BestAcc"] = c.BestAcc;
  return j.dump(1);
}

std::string Tracker::Save(const std::string& path) {
  std::string err = persist::WriteFileAtomic(path, Encode(Life), 0644);
  if (!err.empty()) return err;
  Dirty = false;
  return {};
}

std::string Tracker::Load(const std::string& path) {
  std::string text;
  if (const Result<void> r = persist::ReadFile(path, text, persist::SmallFileLimit); !r.Ok()) {
    return r.Error().Kind == Fault::Missing ? "" : r.Error().Text;
  }
  persist::DecodeMembers(text, [this](const std::string& key, const nlohmann::ordered_json& value) {
    long long v = 0;
    if (!persist::AsInt(value, v)) return;
    if (key == "games") Life.Games = v;
    else if (key == "arrows") Life.Arrows = v;
    else if (key == "wolves") Life.Wolves = v;
    else if (key == "bestscore") Life.BestScore = v;
    else if (key == "bestacc") Life.BestAcc = v;
  });
  return {};
}

}  // namespace zandik::stats
