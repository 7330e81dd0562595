#include "cabinet/ring.h"

#include <algorithm>
#include <cstring>

#include "present/present.h"

namespace zandik::cabinet {

ring::ring(int64_t maxValues) : max(std::max<int64_t>(maxValues, 0)) {
  // An odd max can leave one value above it after an even drop.
  buf.assign(static_cast<size_t>(max) + 1, 0.0f);
}

void ring::write(std::span<const float> values) {
  std::lock_guard<std::mutex> lock(mu);
  const size_t cap = buf.size();
  const size_t total = count + values.size();
  size_t drop = 0;
  if (total > static_cast<size_t>(max)) drop = (total - static_cast<size_t>(max)) & ~size_t{1};
  // The drop takes waiting values first, then the oldest of the new ones.
  const size_t dropOld = std::min(drop, count);
  head = (head + dropOld) % cap;
  count -= dropOld;
  size_t skip = drop - dropOld;
  values = values.subspan(skip);
  // What is left fits: at most the end of the storage, then its start.
  const size_t tail = (head + count) % cap;
  const size_t toEnd = std::min(values.size(), cap - tail);
  std::copy_n(values.begin(), toEnd, buf.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy(values.begin() + static_cast<std::ptrdiff_t>(toEnd), values.end(), buf.begin());
  count += values.size();
}

namespace {

void put16(uint8_t* p, float v) {
  const int32_t s = present::PCM16(v);
  p[0] = static_cast<uint8_t>(s & 0xFF);
  p[1] = static_cast<uint8_t>((s >> 8) & 0xFF);
}

}  // namespace

size_t ring::Read(uint8_t* dst, size_t n) {
  const size_t frames = n / 4;
  std::lock_guard<std::mutex> lock(mu);
  const size_t cap = buf.size();
  // Whole frames while two values wait, taken in runs up to the end of the storage
  // (a frame may straddle it), then silence.
  size_t values = 2 * std::min(frames, count / 2);
  count -= values;
  uint8_t* out = dst;
  while (values > 0) {
    const size_t run = std::min(values, cap - head);
    const float* in = buf.data() + head;
    for (size_t k = 0; k < run; k++, out += 2) put16(out, in[k]);
    head += run;
    if (head == cap) head = 0;
    values -= run;
  }
  const size_t silence = static_cast<size_t>(dst + 4 * frames - out);
  if (silence > 0) std::memset(out, 0, silence);
  return frames * 4;
}

int64_t ring::size() const {
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<int64_t>(count);
}

}  // namespace zandik::cabinet
