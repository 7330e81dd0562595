/*
 * Keeps the editor's state and turns host input into bank changes. eachHit produces every
 * clickable region in one fixed order from the same geometry Draw uses. Indexes from At, Focus and
 * Move therefore name the same region for as long as the sheet is unchanged. ClickAt and Activate
 * act through Click, the only method here that writes banks, with Changed following each write.
 * Boot is refreshed only by Snapshot, at construction and after Reset.
 */
#include <cstdint>
#include <utility>

#include "dipui/dipui.h"

namespace zandik::dipui {

Screen New(const Spec& sheet, std::function<uint8_t(int)> get, std::function<void(int, uint8_t)> set) {
  Screen s;
  s.Spec = &sheet;
  s.Get = std::move(get);
  s.Set = std::move(set);
  // Snapshot calls Get for each bank, so Spec and Get must already be set.
  s.Snapshot();
  return s;
}

void Screen::Snapshot() {
  const int n = static_cast<int>(Spec->Banks.size());
  std::vector<uint8_t> boot;
  boot.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) boot.push_back(Get(i));
  Boot = std::move(boot);
}

bool Screen::AtDefaults() const {
  const int n = static_cast<int>(Spec->Banks.size());
  for (int i = 0; i < n; ++i)
    if (Get(i) != Spec->Banks[static_cast<size_t>(i)].Default) return false;
  return true;
}

bool Screen::Pending() const {
  const int n = static_cast<int>(Spec->Banks.size());
  for (int i = 0; i < n; ++i) {
    // A bank the snapshot does not know about cannot be what the game read.
    if (static_cast<size_t>(i) >= Boot.size() || Get(i) != Boot[static_cast<size_t>(i)]) return true;
  }
  return false;
}

// Three banks start at 34, 79 and 124; two banks at 34 and 112.
int Screen::bankY(int i) const { return Spec->Banks.size() > 2 ? 34 + 45 * i : 34 + 78 * i; }

int Screen::bankBodyH() const { return Spec->Banks.size() <= 2 ? 30 : 26; }

int Screen::resetY() const { return Spec->Banks.size() <= 2 ? 164 : 172; }

// Shrinks rows until all fit in 150 pixels, but never below 11. With 12 fields, 15 steps down to
// 12 (144). With 15 fields it stops at 11 (165) even though that is taller.
int Screen::rowH() const {
  const int64_t f = static_cast<int64_t>(Spec->Fields.size());
  int h = 15;
  while (f * h > 150 && h > 11) --h;
  return h;
}

Rect Screen::fieldRect(int j) const {
  const int rh = rowH();
  // Two pixels shorter than the pitch, leaving a gap between rows.
  return {136, 34 + rh * j, 236, rh - 2};
}

Rect Screen::resetRect() const { return {14, resetY(), 112, 18}; }
// DEFAULTS (14 to 67) and CLOSE (72 to 125) sit side by side under RESET's 14 to 125.
Rect Screen::defaultsRect() const { return {14, resetY() + 24, 54, 14}; }
Rect Screen::closeRect() const { return {72, resetY() + 24, 54, 14}; }

template <class F>
int Screen::eachHit(F&& f) const {
  int idx = 0;
  const int body = bankBodyH();
  for (size_t i = 0; i < Spec->Banks.size(); ++i) {
    const Bank& b = Spec->Banks[i];
    const int y = bankY(static_cast<int>(i)) + 4;
    for (int j = 1; j <= 8; ++j) {
      const int k = b.bitFor(j);
      if (k < 0) continue;
      // Switches 1 and 8 are 17 wide and switch 1 starts at 14, so the end regions reach the bank
      // box's edges at 14 and 120. The extra 10 of height covers the digit row.
      Hit h{{j == 1 ? 14 : 12 * j + 7, y, j == 1 || j == 8 ? 17 : 12, body + 10},
            hitSwitch, static_cast<int>(i), k, 0};
      if (f(idx, h)) return idx;
      ++idx;
    }
  }
  for (size_t j = 0; j < Spec->Fields.size(); ++j) {
    Hit h{fieldRect(static_cast<int>(j)), hitField, 0, 0, static_cast<int>(j)};
    if (f(idx, h)) return idx;
    ++idx;
  }
  const Hit tail[] = {
      {resetRect(), hitReset, 0, 0, 0},
      {defaultsRect(), hitDefaults, 0, 0, 0},
      {closeRect(), hitClose, 0, 0, 0},
  };
  for (const Hit& h : tail) {
    if (f(idx, h)) return idx;
    ++idx;
  }
  // Returned only when f never asked to stop.
  return -1;
}

std::vector<Hit> Screen::Hits() const {
  std::vector<Hit> hits;
  // hitCount must count exactly the regions eachHit yields.
  hits.reserve(static_cast<size_t>(hitCount()));
  eachHit([&](int, const Hit& h) {
    hits.push_back(h);
    return false;
  });
  return hits;
}

int Screen::hitCount() const {
  int n = 0;
  for (const Bank& b : Spec->Banks)
    for (int j = 1; j <= 8; ++j) n += b.bitFor(j) >= 0;
  // The 3 is RESET, DEFAULTS and CLOSE. The total is at least 3, which keeps Move's modulo
  // defined.
  return n + static_cast<int>(Spec->Fields.size()) + 3;
}

// Walks the list from the start on each call.
Hit Screen::hitAt(int i) const {
  Hit found;
  eachHit([&](int idx, const Hit& h) {
    if (idx != i) return false;
    found = h;
    return true;
  });
  return found;
}

int Screen::At(int x, int y) const {
  // Where regions overlap, the first in list order wins.
  return eachHit([&](int, const Hit& h) { return In(h.R, x, y); });
}

void Screen::set(int bank, uint8_t v) {
  Set(bank, v);
  if (Changed) Changed();
}

void Screen::Click(const Hit& h) {
  const int banks = static_cast<int>(Spec->Banks.size());
  switch (h.kind) {
    case hitSwitch:
      // Hits can be built by the caller, so fields are range-checked here.
      if (h.bank < 0 || h.bank >= banks || h.bit < 0 || h.bit > 7) return;
      set(h.bank, static_cast<uint8_t>(Get(h.bank) ^ (1u << h.bit)));
      return;
    case hitField: {
      if (h.fld < 0 || h.fld >= static_cast<int>(Spec->Fields.size())) return;
      const Field& f = Spec->Fields[static_cast<size_t>(h.fld)];
      const size_t n = f.Settings.size();
      if (n == 0 || f.Bank < 0 || f.Bank >= banks) return;
      const uint8_t v = Get(f.Bank);
      // A value matching no setting moves to the first setting. Take mask 0x03, settings 0, 1, 2,
      // 3 and v = 0xF2: it matches index 2, so 0xF3 is written. The last setting wraps to index 0.
      size_t next = 0;
      for (size_t i = 0; i < n; ++i) {
        if (f.Settings[i].Value == (v & f.Mask)) {
          next = (i + 1) % n;
          break;
        }
      }
      set(f.Bank, static_cast<uint8_t>((v & ~f.Mask) | f.Settings[next].Value));
      return;
    }
    case hitReset:
      Reset();
      return;
    case hitDefaults:
      // Set is called directly so Changed fires once for all banks, not once per bank.
      for (int i = 0; i < banks; ++i) Set(i, Spec->Banks[static_cast<size_t>(i)].Default);
      if (Changed) Changed();
      if (Say) Say("FACTORY SETTINGS");
      return;
    case hitClose:
      Open = false;
      return;
    default:
      return;
  }
}

bool Screen::ClickAt(int x, int y) {
  const int i = At(x, y);
  if (i < 0) return false;
  // Focus moves before the click so the clicked region stays highlighted.
  Focus = i;
  Click(hitAt(i));
  return true;
}

void Screen::Activate() {
  if (Focus < 0 || Focus >= hitCount()) return;
  Click(hitAt(Focus));
}

void Screen::Move(int delta) {
  if (Focus < 0) {
    Focus = 0;
    return;
  }
  const int64_t n = hitCount();
  // The double modulo keeps negative steps in range. From Focus 0 with delta -1 and n = 12, (-1 %
  // 12 + 12) % 12 gives 11. A stale Focus past n wraps as well.
  Focus = static_cast<int>(((int64_t{Focus} + delta) % n + n) % n);
}

void Screen::Hover(int x, int y) {
  const int i = At(x, y);
  if (i >= 0) Focus = i;
}

void Screen::Reset() {
  // The snapshot follows OnReset, so Boot holds what the restarted game reads and Pending turns
  // false.
  if (OnReset) OnReset();
  Snapshot();
  if (Say) Say("MACHINE RESET");
}

}  // namespace zandik::dipui
