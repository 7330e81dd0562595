// A scripted stand-in for the game loop, for tests: no window, no device.
//
// A test sets the input the way a user would (keys down and up, the pointer,
// touches, gamepads plugged in with buttons and sticks), then steps the game
// one update at a time and draws frames into CPU images that it can inspect.
// Images are plain RGBA buffers; drawing one onto another scales and moves it
// in software with the same nearest-neighbour rule as the GPU: a destination
// pixel takes the source pixel under its centre. The audio player does not
// play; the test pulls bytes from its reader on demand.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/input.h"
#include "platform/platform.h"

namespace zandik::platform {

// Draws src onto dst through t, nearest-neighbour, replacing pixels.
void DrawScaled(image::RGBA& dst, const image::RGBA& src, const Transform& t);
// Sets the pixels of text printed in the debug font to c.
void PrintText(image::RGBA& dst, std::string_view text, int x, int y, image::Color c);

class FakeImage final : public Image {
 public:
  FakeImage(int w, int h) : pix_(w, h), size_{w, h} {}
  // An image of this size that keeps no pixels: what is uploaded or drawn into it is
  // counted and dropped.
  static FakeImage SizeOnly(int w, int h) {
    FakeImage i(0, 0);
    i.size_ = {w, h};
    return i;
  }
  Size Bounds() const override { return size_; }
  void Upload(const image::RGBA& pix) override;
  void DrawImage(const Image& src, const Transform& t) override;

  const image::RGBA& Pixels() const { return pix_; }
  image::RGBA& Pixels() { return pix_; }
  int Uploads() const { return uploads_; }

 private:
  image::RGBA pix_;
  Size size_;
  int uploads_ = 0;
};

// What a fake audio player has been asked to do; outlives the player.
struct FakePlayerState {
  enum class Mode { Paused, Playing, Closed };
  Mode mode = Mode::Paused;
  std::chrono::milliseconds buffer{0};
  Reader* reader = nullptr;  // cleared by Close
  int sampleRate = 0;

  // Pulls n bytes as the device would; empty once closed.
  std::vector<uint8_t> Pull(size_t n);
};

class FakePlatform final : public Platform {
 public:
  struct Printed {
    std::string text;
    int x = 0, y = 0;
  };

  FakePlatform();
  ~FakePlatform() override;

  // --- Platform ---
  void SetWindowTitle(std::string_view title) override { title_ = title; }
  void SetWindowSize(int w, int h) override;
  void SetWindowResizable(bool on) override { resizable_ = on; }
  void SetUpdatesPerSecond(int n) override { tps_ = n; }
  std::optional<std::string> Run(Game& g) override;

  bool IsFullscreen() const override { return fullscreen_; }
  void SetFullscreen(bool on) override { fullscreen_ = on; }
  void SetCursorVisible(bool on) override { cursorVisible_ = on; }
  double DeviceScale() const override { return scale_; }

  bool KeyHeld(Key k) const override { return in_.KeyHeld(k); }
  int KeyDuration(Key k) const override { return in_.KeyDuration(k); }
  int MouseDuration() const override { return in_.MouseDuration(); }
  Point CursorPosition() const override { return in_.Cursor(); }
  const std::vector<Touch>& TouchesBegun() const override { return in_.TouchesBegun(); }
  const std::vector<PadID>& Gamepads() const override { return padIDs_; }
  bool IsStandardGamepad(PadID id) const override;
  bool PadButtonHeld(PadID id, PadButton b) const override;
  double PadAxisValue(PadID id, PadAxis a) const override;

  std::unique_ptr<Image> NewImage(int w, int h) override;
  void DebugPrint(Image& dst, std::string_view text, int x, int y) override;

  Result<AudioContext*> NewAudioContext(int sampleRate) override;

  // --- Script: input, applied at the next update ---
  void KeyDown(Key k) { in_.KeyDown(k); }
  void KeyUp(Key k) { in_.KeyUp(k); }
  void Tap(Key k) { in_.KeyDown(k), in_.KeyUp(k); }
  void MouseDown() { in_.MouseDown(); }
  void MouseUp() { in_.MouseUp(); }
  void MoveCursor(int x, int y) { in_.MoveCursor({x, y}); }
  void TouchDown(TouchID id, int x, int y) { in_.TouchDown(id, {x, y}); }
  void TouchUp(TouchID id) { in_.TouchUp(id); }
  void ConnectPad(PadID id, bool standard = true);
  void DisconnectPad(PadID id);
  void SetPadButton(PadID id, PadButton b, bool held);
  void SetPadAxis(PadID id, PadAxis a, double v);

  // --- Script: window and loop ---
  // The window's size as the loop reports it to Layout (defaults to the size
  // the game asked for); a resize by the user.
  void SetOutsideSize(int w, int h) { outside_ = Size{w, h}; }
  void SetDeviceScale(double s) { scale_ = s; }
  // Makes the next NewPlayer fail with msg (empty: succeed again).
  void FailPlayers(std::string msg) { playerError_ = std::move(msg); }
  // Run calls this before every update with the update's number from 0.
  std::function<void(int64_t)> BeforeUpdate;
  // Run ends as if the window were closed after this many updates.
  int64_t CloseAfter = 3600;

  // One update: the input snapshot advances, then the game's Update.
  Status Step(Game& g);
  // One displayed frame: Layout with the outside size, a fresh black screen
  // of the returned size, then Draw.
  void DrawFrame(Game& g);
  // Whether DrawFrame's screen keeps its pixels (Screen); without them the game
  // still draws against a screen of the same size, which holds nothing.
  void KeepScreenPixels(bool keep) { keepScreen_ = keep; }

  // --- Inspection ---
  const std::string& Title() const { return title_; }
  Size WindowSize() const { return window_; }
  bool Resizable() const { return resizable_; }
  int UpdatesPerSecond() const { return tps_; }
  bool CursorVisible() const { return cursorVisible_; }
  int64_t Updates() const { return updates_; }
  int64_t Frames() const { return frames_; }
  Size LastLayout() const { return layout_; }
  // The screen of the last DrawFrame.
  const image::RGBA& Screen() const { return screen_.Pixels(); }
  // The debug texts printed during the last DrawFrame.
  const std::vector<Printed>& PrintedTexts() const { return printed_; }
  // Every player made so far, in order, including closed ones.
  const std::vector<std::shared_ptr<FakePlayerState>>& Players() const { return players_; }
  int AudioRate() const { return audioRate_; }

 private:
  struct Pad {
    PadID id = 0;
    bool standard = true;
    std::array<bool, padButtonCount> buttons{};
    std::array<double, padAxisCount> axes{};
  };
  class Context;
  const Pad* pad(PadID id) const;
  Pad* pad(PadID id);

  std::string title_;
  Size window_{640, 480};
  std::optional<Size> outside_;
  bool resizable_ = false;
  int tps_ = 60;
  bool fullscreen_ = false;
  bool cursorVisible_ = true;
  double scale_ = 1;
  InputState in_;
  std::vector<Pad> pads_;
  std::vector<PadID> padIDs_;  // pads_'s ids, in order
  FakeImage screen_{0, 0};
  bool keepScreen_ = true;
  Size layout_;
  std::vector<Printed> printed_;
  int64_t updates_ = 0;
  int64_t frames_ = 0;
  std::unique_ptr<Context> audio_;
  int audioRate_ = 0;
  std::string playerError_;
  std::vector<std::shared_ptr<FakePlayerState>> players_;

};

}  // namespace zandik::platform
