#include "machine/rewind.h"

#include <cstring>

#include "board/state.h"

namespace zandik::machine {

namespace {

void putLen(std::vector<uint8_t>& out, std::size_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

bool getLen(const uint8_t* d, std::size_t dn, std::size_t& p, std::size_t& v) {
  v = 0;
  for (int shift = 0; p < dn && shift < 35; shift += 7) {
    const uint8_t x = d[p++];
    v |= static_cast<std::size_t>(x & 0x7F) << shift;
    if (!(x & 0x80)) return true;
  }
  return false;
}

uint64_t word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

bool same64(const uint8_t* a, const uint8_t* b) {
  uint64_t d = 0;
  for (int k = 0; k < 64; k += 8) d |= word(a + k) ^ word(b + k);
  return d == 0;
}

// A changed run ends at this many unchanged bytes in a row; shorter gaps cost less
// carried along than as a new pair of lengths.
constexpr std::size_t gapToSplit = 8;

}  // namespace

void encodeDelta(const uint8_t* a, const uint8_t* b, std::size_t n, std::vector<uint8_t>& out) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t z = i;
    // Most of a frame's state is unchanged: skip it a block at a time.
    while (z + 64 <= n && same64(a + z, b + z)) z += 64;
    while (z + 8 <= n && word(a + z) == word(b + z)) z += 8;
    while (z < n && a[z] == b[z]) ++z;
    std::size_t end = z, same = 0;
    while (end + same < n) {
      if (a[end + same] == b[end + same]) {
        if (++same >= gapToSplit) break;
      } else {
        end += same + 1;
        same = 0;
      }
    }
    putLen(out, z - i);
    putLen(out, end - z);
    for (std::size_t k = z; k < end; ++k) out.push_back(static_cast<uint8_t>(a[k] ^ b[k]));
    i = end;
    if (end == z) break;  // unchanged to the end
  }
}

bool applyDelta(const uint8_t* d, std::size_t dn, uint8_t* state, std::size_t n) {
  std::size_t p = 0, i = 0;
  while (p < dn) {
    std::size_t run = 0, lit = 0;
    if (!getLen(d, dn, p, run) || !getLen(d, dn, p, lit)) return false;
    if (run > n - i || lit > n - i - run || lit > dn - p) return false;
    i += run;
    for (std::size_t k = 0; k < lit; ++k) state[i + k] ^= d[p + k];
    i += lit;
    p += lit;
  }
  return true;
}

rewinder::rewinder(std::size_t budget, std::size_t frames) : cap(budget), maxFrames(frames) {}

void rewinder::clear() {
  head = used = count = 0;
  cur.clear();
}

void rewinder::copyIn(std::size_t at, const uint8_t* src, std::size_t n) {
  at %= cap;
  const std::size_t first = std::min(n, cap - at);
  std::memcpy(ring.get() + at, src, first);
  std::memcpy(ring.get(), src + first, n - first);
}

void rewinder::copyOut(std::size_t at, uint8_t* dst, std::size_t n) const {
  at %= cap;
  const std::size_t first = std::min(n, cap - at);
  std::memcpy(dst, ring.get() + at, first);
  std::memcpy(dst + first, ring.get(), n - first);
}

uint32_t rewinder::lengthAt(std::size_t at) const {
  uint8_t b[4];
  copyOut(at, b, 4);
  return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void rewinder::dropOldest() {
  const std::size_t n = lengthAt(head) + 8u;
  head = (head + n) % cap;
  used -= n;
  --count;
}

// An entry is its length, its bytes and its length again, so that the ring can be
// walked from either end.
void rewinder::push(const uint8_t* data, std::size_t n) {
  const std::size_t total = n + 8;
  if (total > cap) {
    // A difference larger than the whole budget: the history before it is unreachable.
    head = used = count = 0;
    return;
  }
  while (count > 0 && (used + total > cap || count >= maxFrames)) dropOldest();
  const uint8_t len[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                          static_cast<uint8_t>(n >> 24)};
  const std::size_t at = head + used;
  copyIn(at, len, 4);
  copyIn(at + 4, data, n);
  copyIn(at + 4 + n, len, 4);
  used += total;
  ++count;
}

void rewinder::capture(const board::Board& b) {
  if (maxFrames == 0) return;
  if (cur.empty()) {
    cur.reserve(board::StateSize());
    next.reserve(board::StateSize());
    enc.reserve(2 * board::StateSize());
    if (!board::SaveState(b, cur).empty()) cur.clear();
    return;
  }
  // Left uninitialised: every byte is written before it is read.
  if (!ring) ring = std::unique_ptr<uint8_t[]>(new uint8_t[cap]);
  next.clear();
  if (!board::SaveState(b, next).empty()) return;
  enc.clear();
  encodeDelta(next.data(), cur.data(), cur.size(), enc);
  push(enc.data(), enc.size());
  cur.swap(next);
}

bool rewinder::back(board::Board& b) {
  if (count == 0) return false;
  const std::size_t end = head + used;
  const uint32_t n = lengthAt(end - 4);
  enc.resize(n);
  copyOut(end - 4 - n, enc.data(), n);
  next = cur;
  if (!applyDelta(enc.data(), n, next.data(), next.size())) return false;
  if (!board::LoadTrusted(b, next).empty()) return false;
  cur.swap(next);
  used -= n + 8u;
  --count;
  return true;
}

}  // namespace zandik::machine
