// DIP switch sheets and the on-screen editor that shows and changes them.
//
// A sheet (Spec) describes a board's DIP switch banks: the byte each bank presents
// at its input port, its factory value, which printed switch number each bit
// carries, which bits form a setting (a Field) and the named values (Setting) each
// field can take. A bit that is 0 is a switch in the ON position, a 1 is OFF.
//
// The editor (Screen) reads and writes the live bank bytes only through the host's
// Get and Set callbacks and keeps the values the game read at its last start
// (Boot), so it can show changes that wait for the next machine reset. It knows no
// input device: the host turns keys, pointer, touches and gamepad into ClickAt,
// Hover, Move and Activate, and calls Draw with an EditorW x EditorH image each frame.
// Everything runs on the game-loop thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dipui/font.h"
#include "image/image.h"

namespace zandik::dipui {

// The editor's canvas: everything it draws and every region it reports lies inside.
inline constexpr int EditorW = 384, EditorH = 216;

// One named value of a field.
struct Setting {
  uint8_t Value = 0;  // the field's bits in their place in the bank byte
  std::string Name;
  bool Warn = false;  // a cheat or an invalid combination: shown in the warning colour
};

// One group of bits in a bank that together make a setting.
struct Field {
  int Bank = 0;  // index into Spec::Banks
  uint8_t Mask = 0;
  std::string Name;
  std::vector<Setting> Settings;  // list order decides matching and cycling order
  std::string Other;              // label for bits that match no setting; empty for "?"

  // Name of the first setting matching v's field bits; else Other, or "?" when empty.
  std::string_view Describe(uint8_t v) const;
  // Warn flag of the setting Describe names; false when none matches.
  bool warn(uint8_t v) const;
};

// One bank of eight switches.
struct Bank {
  std::string Name;  // e.g. "SW1"; also the prefix of switch labels
  std::string Port;  // the board input it feeds, e.g. "DSW0"; shown only
  uint8_t Default = 0;
  std::array<int, 8> Switch{};  // printed switch number (1..8) of bits 0..7; others: no switch

  // Lowest bit carrying switch number n, or -1.
  int bitFor(int n) const;
};

struct Spec {
  std::string Title;
  std::vector<Bank> Banks;
  std::vector<Field> Fields;  // display order of the setting rows
  std::vector<std::string> Notes;

  // Every bank's Default, in bank order.
  std::vector<uint8_t> Defaults() const;
};

// Kinds of clickable region.
inline constexpr int hitSwitch = 0;
inline constexpr int hitField = 1;
inline constexpr int hitReset = 2;
inline constexpr int hitDefaults = 3;
inline constexpr int hitClose = 4;

// One clickable region; members its kind does not use are 0.
struct Hit {
  Rect R;
  int kind = 0;
  int bank = 0;
  int bit = 0;
  int fld = 0;
  friend bool operator==(const Hit&, const Hit&) = default;
};

struct Screen {
  // The sheet, read only; held by pointer so the host can keep the Screen by value
  // and assign it after construction. It must outlive the Screen.
  const dipui::Spec* Spec = nullptr;
  std::function<uint8_t(int bank)> Get;             // required: the live bank byte
  std::function<void(int bank, uint8_t v)> Set;     // required: store a bank byte
  std::function<void()> OnReset;                    // optional: reset the machine
  std::function<void()> Changed;                    // optional: after every change made here
  std::function<void(const std::string&)> Say;      // optional: a short message
  bool Open = false;
  int Focus = -1;             // index into Hits, or -1; anything out of range is no focus
  std::vector<uint8_t> Boot;  // the bank values when the game last started
  int64_t Frames = 0;         // the host's frame counter, for blinking

  // Boot = the live bytes of every bank.
  void Snapshot();
  // Every bank holds its factory value.
  bool AtDefaults() const;
  // Some bank differs from what the running game read at its start.
  bool Pending() const;

  // The clickable regions: switches bank by bank, setting rows, then RESET,
  // DEFAULTS and CLOSE. Depends only on the sheet's shape, so indexes stay valid.
  std::vector<Hit> Hits() const;
  int hitCount() const;
  // Index of the first region containing (x, y), or -1.
  int At(int x, int y) const;

  // Set, then Changed.
  void set(int bank, uint8_t v);
  void Click(const Hit& h);
  // Focuses and clicks the region at (x, y); false, changing nothing, when there is none.
  bool ClickAt(int x, int y);
  void Activate();
  // Steps the focus by delta, wrapping at both ends; from no focus it goes to region 0.
  void Move(int delta);
  // Focuses the region under the pointer; empty space keeps the focus.
  void Hover(int x, int y);
  // Resets the machine, takes a new snapshot and says so.
  void Reset();

  // The field's switch label: "SW2-3", "SW2-1,2" or "SW1-1..4".
  std::string switchRange(const Field& f) const;

  // Geometry shared by the hit list and the drawing, in editor pixels.
  int bankY(int i) const;
  int bankBodyH() const;
  int resetY() const;
  int rowH() const;

  // Paints the editor into an EditorW x EditorH image at the origin.
  void Draw(image::RGBA& img) const;
  // Paints the "DIP SWITCHES" button into r; disabled wins over hover.
  void DrawButton(image::RGBA& img, const Rect& r, bool hover, bool disabled) const;

 private:
  // Calls f(index, hit) for every region in list order until f returns true;
  // returns the index it stopped at, or -1. Allocates nothing.
  template <class F>
  int eachHit(F&& f) const;
  Rect fieldRect(int j) const;
  Rect resetRect() const;
  Rect defaultsRect() const;
  Rect closeRect() const;
  // Region i of the hit list; the caller keeps i in range.
  Hit hitAt(int i) const;
};

// A Screen over sheet with the two required callbacks, no focus, closed, and Boot
// taken from get.
Screen New(const Spec& sheet, std::function<uint8_t(int)> get, std::function<void(int, uint8_t)> set);

}  // namespace zandik::dipui
