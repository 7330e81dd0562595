// The byte writer and reader every component's state goes through.
//
// Both fix the byte order (little-endian) and the width of every field, so a state is
// the same bytes on every platform and compiler: nothing is copied as a raw struct and
// nothing carries padding. A double travels as its IEEE-754 bit pattern. Components
// describe their state once, as a function template over the stream type, and the
// same function writes with a Writer and reads with a Reader:
//
//   template <class S> void Serialize(S& s, Thing& t) {
//     s.u8(t.Mode);
//     s.check(t.Mode < 3, "mode above 2");
//   }
//
// The Reader stops at the first problem and keeps its description: running out of
// bytes, a flag that is neither 0 nor 1, a non-finite number, padding that is not
// zero, or a failed check. After a problem, reads leave their targets alone. check is
// a no-op on the Writer.
#pragma once

#include <array>
#include "compat/bit.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zandik::state {

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : o(out) {}

  void u8(const uint8_t& v) { o.push_back(v); }
  void u16(const uint16_t& v) { put(v, 2); }
  void u32(const uint32_t& v) { put(v, 4); }
  void u64(const uint64_t& v) { put(v, 8); }
  void i64(const int64_t& v) { put(static_cast<uint64_t>(v), 8); }
  void f64(const double& v) { put(zandik::BitCast<uint64_t>(v), 8); }
  void f32(const float& v) { put(zandik::BitCast<uint32_t>(v), 4); }
  void flag(const bool& v) { o.push_back(v ? 1 : 0); }
  template <std::size_t N>
  void bytes(const std::array<uint8_t, N>& a) {
    const std::size_t at = o.size();
    o.resize(at + N);
    std::memcpy(o.data() + at, a.data(), N);
  }
  // A short text: a u8 length, then its bytes.
  void text(const std::string& v) {
    const std::size_t n = v.size() < 255 ? v.size() : 255;
    o.push_back(static_cast<uint8_t>(n));
    o.insert(o.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  }
  void zeros(std::size_t n) { o.resize(o.size() + n, 0); }
  void where(const char*) {}
  void check(bool, const char*) {}
  static constexpr bool reading = false;

 private:
  void put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& o;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : d(in) {}

  void u8(uint8_t& v) {
    if (need(1)) v = d[p++];
  }
  void u16(uint16_t& v) {
    if (need(2)) v = static_cast<uint16_t>(get(2));
  }
  void u32(uint32_t& v) {
    if (need(4)) v = static_cast<uint32_t>(get(4));
  }
  void u64(uint64_t& v) {
    if (need(8)) v = get(8);
  }
  void i64(int64_t& v) {
    if (need(8)) v = static_cast<int64_t>(get(8));
  }
  void f64(double& v) {
    if (!need(8)) return;
    const double x = zandik::BitCast<double>(get(8));
    if (!std::isfinite(x)) return fail("a number that is not finite");
    v = x;
  }
  void f32(float& v) {
    if (!need(4)) return;
    const float x = zandik::BitCast<float>(static_cast<uint32_t>(get(4)));
    if (!std::isfinite(x)) return fail("a number that is not finite");
    v = x;
  }
  void flag(bool& v) {
    if (!need(1)) return;
    const uint8_t x = d[p++];
    if (x > 1) return fail("a flag that is neither 0 nor 1");
    v = x != 0;
  }
  template <std::size_t N>
  void bytes(std::array<uint8_t, N>& a) {
    if (need(N)) {
      std::memcpy(a.data(), d.data() + p, N);
      p += N;
    }
  }
  // A short text as Writer::text writes it; only printable ASCII is taken.
  void text(std::string& v) {
    uint8_t n = 0;
    u8(n);
    if (!need(n)) return;
    for (std::size_t i = 0; i < n; ++i) {
      if (d[p + i] < 0x20 || d[p + i] > 0x7E) return fail("a text that is not printable");
    }
    v.assign(reinterpret_cast<const char*>(d.data() + p), n);
    p += n;
  }
  // Padding: every byte must be zero, so that a file holds one spelling of a state.
  void zeros(std::size_t n) {
    if (!need(n)) return;
    // Every byte is looked at (no early stop), so that the loop runs a word at a time.
    uint8_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= d[p + i];
    if (any != 0) return fail("padding that is not zero");
    p += n;
  }
  // Names the part being read, for the error text.
  void where(const char* part) { at = part; }
  void check(bool ok, const char* what) {
    if (!ok) fail(what);
  }
  static constexpr bool reading = true;

  bool Ok() const { return err.empty(); }
  const std::string& Error() const { return err; }
  std::size_t Left() const { return d.size() - p; }

  void fail(const char* what) {
    if (!err.empty()) return;
    err = at ? std::string(at) + ": " + what : std::string(what);
    p = d.size();
  }

 private:
  bool need(std::size_t n) {
    if (!err.empty()) return false;
    if (d.size() - p < n) {
      fail("ends early");
      return false;
    }
    return true;
  }
  uint64_t get(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(d[p + i]) << (8 * i);
    p += static_cast<std::size_t>(n);
    return v;
  }
  std::span<const uint8_t> d;
  std::size_t p = 0;
  const char* at = nullptr;
  std::string err;
};

}  // namespace zandik::state
