// The board's audio path: six RC low-pass filters, resampling, a DC-blocking
// high-pass and the output buffer.
//
// The sound processor's cycles drive both AY-3-8910s: eight sound cycles make one chip
// tick (223,721.5 ticks a second at 1,789,772 Hz). Each channel of each chip feeds its
// own first-order RC low-pass whose capacitor the sound processor picks through the
// 12-bit filter word; the six filtered levels are summed, averaged over the ticks of one
// output sample, scaled, high-passed at 10 Hz to strip the constant offset of the
// chips' unipolar outputs, muted by latch bit 2 and clamped to -1 ... 1. Every output
// sample is stored twice (left, right): the board's sound is mono.
//
// Not modelled: the mixing resistors' interaction between channels, the output
// amplifier's own response and any clipping before the final clamp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zandik::board {

// The sound chips' tick rate: one tick every eight cycles of the 1,789,772 Hz clock.
inline constexpr double tickRate = 223721.5;
inline constexpr double tickPeriod = 4.46984308615846e-06;
// Output resistance seen by each channel's capacitor (1 k in parallel with 5.1 k).
inline constexpr double filterResistance = 836.0655737704918;
inline constexpr double resistanceFactor = 0.3;
inline constexpr double capBit0 = 2.2e-07;
inline constexpr double capBit1 = 4.7e-08;
inline constexpr double averagingScale = 0.6;
inline constexpr double highPassOmega = 62.83185307179586;  // 2 pi x 10 Hz
inline constexpr double outputGain = 1.0;
// A drained buffer keeps its storage for the next frame unless a backlog made it
// larger than this many values.
inline constexpr std::size_t keepCapacity = 65536;

// Filter states below this are treated as zero before they can turn subnormal.
inline constexpr double negligible = 1e-100;

// First bit of each channel's 2-bit filter selection in the filter word, in channel
// order chip 0 A, B, C, chip 1 A, B, C.
inline constexpr std::array<unsigned, 6> filterShift = {6, 8, 10, 0, 2, 4};

// An allocator that leaves the elements a vector grows by uninitialised: the output
// buffer is grown by room for a whole batch of samples, which the batch then writes.
template <class T>
struct uninitialised : std::allocator<T> {
  uninitialised() noexcept = default;
  template <class U>
  uninitialised(const uninitialised<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// State of the audio path. Lives inside the Board as its `snd` field.
struct sound {
  double rate = 0;      // output samples per second of emulated time
  int64_t pending = 0;  // sound cycles not yet turned into ticks
  double tickAcc = 0;   // ticks counted toward the next output sample
  double perSamp = 0;   // ticks per output sample
  double sum = 0;       // filtered levels summed over the current sample's ticks
  int64_t n = 0;        // ticks in sum
  std::array<double, 6> lp{};     // low-pass states, chip 0 A, B, C, chip 1 A, B, C
  double hpX = 0;                 // previous high-pass input
  double hpY = 0;                 // previous high-pass output
  std::array<double, 4> alpha{};  // low-pass coefficient per 2-bit selection
  std::vector<float, uninitialised<float>> out;  // stereo values not yet drained
  double hpK = 0;  // high-pass pole exp(-2 pi 10 / rate), fixed while the rate is

  // Sets the output rate and the coefficients that follow from it; filter states,
  // the carry and buffered samples stay.
  void setRate(int r);
};

}  // namespace zandik::board
