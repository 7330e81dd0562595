// The game-loop facilities the cabinet is written against.
//
// A game object (`Game`) is driven by a loop that calls `Update` a fixed number
// of times per second of wall time, `Draw` once per displayed frame and `Layout`
// whenever the loop needs the size of the logical screen. Everything the game
// asks of the outside world goes through `Platform`: the window, input read as
// per-update snapshots, GPU images, a debug text printer and audio.
//
// Input is sampled once per update. A key's press duration is the number of
// consecutive updates it has been held, 1 on the update in which it went down;
// a press and release that both fall between two updates still count as one
// update of being held, so a quick tap is never lost.
//
// Positions (cursor, touches) are in logical-screen pixels: the units of the
// size `Layout` returned. When the game lays out its screen in device pixels
// (the window size times `DeviceScale`), they are device pixels.
//
// The SDL2 implementation lives in platform/sdl; platform/fake.h is a scripted
// stand-in for tests. Nothing here depends on SDL.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.h"
#include "image/image.h"

namespace zandik::platform {

// What an update asks of the loop. `Terminate` is the regular end (the loop
// returns no error); `Error` ends the loop and the run returns the message.
struct Status {
  enum class Code : uint8_t { Continue, Terminate, Error };
  Code code = Code::Continue;
  std::string error;

  static Status Continue() { return {}; }
  static Status Termination() { return {Code::Terminate, {}}; }
  static Status Error(std::string msg) { return {Code::Error, std::move(msg)}; }
  bool IsContinue() const { return code == Code::Continue; }
  bool IsTermination() const { return code == Code::Terminate; }
  bool IsError() const { return code == Code::Error; }
};

struct Size {
  int W = 0, H = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Point {
  int X = 0, Y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// The keys the program reads. The first group are the cabinet's own controls:
// digits of the main keyboard row, the main Enter key, the left Control key.
// The rest serve the player's comforts (pause, screenshots, help, save states)
// and the keys a player may bind in the controls file; the keypad's keys are
// their own keys, distinct from the main row's.
enum class Key : uint8_t {
  Escape, Tab, Enter, Space, LeftControl,
  Up, Down, Left, Right,
  Digit1, Digit2, Digit5, Digit6,
  Z, L, P,
  F3, F11,
  F1, F2, F4, F5, F6, F7, F8, F9, F10, F12, Pause, Backspace, RightShift, LeftShift,
  RightControl, LeftAlt, RightAlt, Digit0, Digit3, Digit4, Digit7, Digit8, Digit9, A,
  B, C, D, E, F, G, H, I, J, K, M, N, O, Q, R, S, T, U, V, W, X, Y, Insert, Delete,
  Home, End, PageUp, PageDown, Minus, Equals, LeftBracket, RightBracket, Semicolon,
  Apostrophe, Grave, Backslash, Comma, Period, Slash, Keypad0, Keypad1, Keypad2,
  Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, KeypadEnter,
  Count
};
inline constexpr int keyCount = static_cast<int>(Key::Count);

// Buttons of the standard gamepad layout, named by role and position; the
// order is that layout's button numbering.
enum class PadButton : uint8_t {
  BottomFace, RightFace, LeftFace, TopFace,
  LeftShoulder, RightShoulder, LeftTrigger, RightTrigger,
  Select, Start, LeftStick, RightStick,
  DpadUp, DpadDown, DpadLeft, DpadRight,
  Center,
  Count
};
inline constexpr int padButtonCount = static_cast<int>(PadButton::Count);

// Standard-layout axes, -1 to 1, negative being left and up.
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, Count };
inline constexpr int padAxisCount = static_cast<int>(PadAxis::Count);

using PadID = int;
using TouchID = int64_t;

struct Touch {
  TouchID ID = 0;
  Point Pos;
  friend constexpr bool operator==(const Touch&, const Touch&) = default;
};

// Scale first, then translate: a source pixel (u, v) covers the destination
// area starting at (u * ScaleX + X, v * ScaleY + Y).
struct Transform {
  double ScaleX = 1, ScaleY = 1;
  double X = 0, Y = 0;
};

// An image the loop can draw with. Pixels drawn onto an image replace what
// was there (no blending); sampling is nearest-neighbour.
class Image {
 public:
  virtual ~Image() = default;
  virtual Size Bounds() const = 0;
  // Replaces every pixel; `pix` must be exactly the image's size.
  virtual void Upload(const image::RGBA& pix) = 0;
  // Draws `src` onto this image through `t`; parts falling outside are cut.
  virtual void DrawImage(const Image& src, const Transform& t) = 0;
};

// Pulls the audio stream; called on the audio thread, never on the game loop's.
// Returns how many bytes of `buf` it filled (at most n); the player plays
// silence for the rest.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual size_t Read(uint8_t* buf, size_t n) = 0;
};

// Plays 16-bit signed little-endian stereo at its context's rate, pulling
// bytes from its reader. Close stops the pulls for good; after it returns the
// reader is never called again. Destroying a player closes it.
class Player {
 public:
  virtual ~Player() = default;
  // How much audio the device asks for at once; set before Play.
  virtual void SetBufferSize(std::chrono::milliseconds d) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Close() = 0;
  virtual bool IsPlaying() const = 0;
};

class AudioContext {
 public:
  virtual ~AudioContext() = default;
  virtual int SampleRate() const = 0;
  // The reader must outlive the player (or its Close).
  virtual Result<std::unique_ptr<Player>> NewPlayer(Reader& r) = 0;
};

// The game object the loop drives.
class Game {
 public:
  virtual ~Game() = default;
  virtual Status Update() = 0;
  // Draws into the logical screen, cleared to black before every draw.
  virtual void Draw(Image& screen) = 0;
  // Given the window's size in device-independent units, returns the size of
  // the logical screen; the loop scales that screen to fit the window.
  virtual Size Layout(int outsideW, int outsideH) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Window and loop. The settings apply to the next Run (and at once while it runs).
  virtual void SetWindowTitle(std::string_view title) = 0;
  virtual void SetWindowSize(int w, int h) = 0;
  virtual void SetWindowResizable(bool on) = 0;
  virtual void SetUpdatesPerSecond(int n) = 0;
  // Runs until an update returns Termination (no error), the window is closed
  // (no error), or an update returns Error or the loop fails (the error text).
  virtual std::optional<std::string> Run(Game& g) = 0;

  virtual bool IsFullscreen() const = 0;
  virtual void SetFullscreen(bool on) = 0;
  virtual void SetCursorVisible(bool on) = 0;
  // Device pixels per device-independent unit on the window's monitor.
  virtual double DeviceScale() const = 0;

  // Input, as sampled for the current update.
  virtual bool KeyHeld(Key k) const = 0;
  virtual int KeyDuration(Key k) const = 0;
  virtual int MouseDuration() const = 0;  // the left button
  virtual Point CursorPosition() const = 0;
  // The two lists belong to the platform and stay valid until the next update, so
  // reading them each update costs no allocation.
  virtual const std::vector<Touch>& TouchesBegun() const = 0;
  virtual const std::vector<PadID>& Gamepads() const = 0;
  virtual bool IsStandardGamepad(PadID id) const = 0;
  virtual bool PadButtonHeld(PadID id, PadButton b) const = 0;
  virtual double PadAxisValue(PadID id, PadAxis a) const = 0;

  // Images and text.
  virtual std::unique_ptr<Image> NewImage(int w, int h) = 0;
  // Prints with the built-in debug font (font.h); line feeds start new lines.
  virtual void DebugPrint(Image& dst, std::string_view text, int x, int y) = 0;

  // Audio: one context per process; asking again gives the same context if
  // the rate matches and an error otherwise.
  virtual Result<AudioContext*> NewAudioContext(int sampleRate) = 0;
};

}  // namespace zandik::platform
