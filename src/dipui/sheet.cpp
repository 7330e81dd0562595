/*
 * Lookups over a sheet: which named setting a bank byte holds, which bit carries a printed switch,
 * and a field's switch label.
 */
#include <algorithm>
#include <cstdio>

#include "dipui/dipui.h"

namespace zandik::dipui {
namespace {

// When two settings share a value, the earlier one wins.
const Setting* match(const Field& f, uint8_t v) {
  const uint8_t bits = v & f.Mask;
  for (const Setting& s : f.Settings)
    if (s.Value == bits) return &s;
  return nullptr;
}

}  // namespace

std::string_view Field::Describe(uint8_t v) const {
  if (const Setting* s = match(*this, v)) return s->Name;
  if (!Other.empty()) return Other;
  return "?";
}

bool Field::warn(uint8_t v) const {
  const Setting* s = match(*this, v);
  return s != nullptr && s->Warn;
}

// A number listed twice resolves to its lowest bit.
int Bank::bitFor(int n) const {
  for (int b = 0; b < 8; ++b)
    if (Switch[static_cast<size_t>(b)] == n) return b;
  return -1;
}

std::vector<uint8_t> Spec::Defaults() const {
  std::vector<uint8_t> d;
  d.reserve(Banks.size());
  for (const Bank& b : Banks) d.push_back(b.Default);
  return d;
}

std::string Screen::switchRange(const Field& f) const {
  const Bank& bank = Spec->Banks[static_cast<size_t>(f.Bank)];
  // lo and hi start outside 1..8. Mask 0x0C over switches 3 and 4 in bank "SW1" gives "SW1-3,4".
  int lo = 9, hi = 0;
  for (int b = 0; b < 8; ++b) {
    if (!(f.Mask & (1u << b))) continue;
    const int s = bank.Switch[static_cast<size_t>(b)];
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  char buf[32];
  if (lo == hi)
    std::snprintf(buf, sizeof buf, "-%d", lo);
  else if (hi - lo == 1)
    std::snprintf(buf, sizeof buf, "-%d,%d", lo, hi);
  else
    std::snprintf(buf, sizeof buf, "-%d..%d", lo, hi);
  return bank.Name + buf;
}

}  // namespace zandik::dipui
