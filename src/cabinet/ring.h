// The audio ring between the game loop and the audio player.
//
// The board hands over one frame's samples per update, in a burst, on the game-loop
// thread; the player pulls bytes whenever its device wants them, on a thread of its
// own. The ring holds the waiting values (interleaved stereo, left first, each within
// -1 ... 1) and turns them into 16-bit signed little-endian stereo on the way out.
//
// Latency stays bounded: once more than `max` values wait, the oldest are dropped in
// an even number so left and right never swap. A player that asks for more than is
// waiting gets silence for the rest and still the full length, so it never sees the
// end of the stream. The mutex is held only for a copy in each direction; storage is
// a fixed circular buffer made once, so neither side allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "present/present.h"

namespace zandik::cabinet {

// Full-scale board output becomes +-30,000, a little headroom below the 16-bit limit.
inline constexpr float sampleScale = present::SampleScale;

class ring final : public platform::Reader {
 public:
  // A ring that keeps at most max values (one more when max is odd).
  explicit ring(int64_t max);

  // Appends values, then drops the oldest, in an even number, beyond max.
  void write(std::span<const float> values);

  // Fills whole stereo frames of dst (4 bytes each) from the oldest values, silence
  // when fewer than two wait; returns the bytes filled, n rounded down to 4. Bytes
  // past that are left alone.
  size_t Read(uint8_t* dst, size_t n) override;

  // Values waiting now.
  int64_t size() const;
  int64_t capacity() const { return max; }

 private:
  mutable std::mutex mu;
  std::vector<float> buf;  // circular: count values from head
  int64_t max;
  size_t head = 0;
  size_t count = 0;
};

}  // namespace zandik::cabinet
