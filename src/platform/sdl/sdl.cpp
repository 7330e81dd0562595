#include "platform/sdl/sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/font.h"
#include "platform/input.h"
#include "platform/sdl/audio.h"
#include "platform/silent.h"
#include "platform/stepper.h"

namespace zandik::platform::sdl {
namespace {

// A renderer that may already be gone: images made by the game can outlive
// the loop, and SDL frees every texture with its renderer.
struct RendererRef {
  SDL_Renderer* r = nullptr;
};

class SdlImage final : public Image {
 public:
  SdlImage(std::shared_ptr<RendererRef> rr, SDL_Texture* tex, int w, int h)
      : rr_(std::move(rr)), tex_(tex), w_(w), h_(h) {}
  ~SdlImage() override {
    if (rr_->r != nullptr && tex_ != nullptr) SDL_DestroyTexture(tex_);
  }
  Size Bounds() const override { return {w_, h_}; }

  void Upload(const image::RGBA& pix) override {
    if (rr_->r == nullptr || tex_ == nullptr) return;
    if (pix.Width() != w_ || pix.Height() != h_ || pix.Pix.empty()) return;
    SDL_UpdateTexture(tex_, nullptr, pix.Row(pix.Rect.MinY), pix.Stride);
  }

  void DrawImage(const Image& src, const Transform& t) override {
    const auto& s = static_cast<const SdlImage&>(src);
    if (rr_->r == nullptr || tex_ == nullptr || s.tex_ == nullptr) return;
    if (!(t.ScaleX > 0) || !(t.ScaleY > 0) || !std::isfinite(t.X) || !std::isfinite(t.Y)) return;
    SDL_SetRenderTarget(rr_->r, tex_);
    const SDL_FRect dst{static_cast<float>(t.X), static_cast<float>(t.Y), static_cast<float>(s.w_ * t.ScaleX),
                        static_cast<float>(s.h_ * t.ScaleY)};
    SDL_RenderCopyF(rr_->r, s.tex_, nullptr, &dst);
  }

  SDL_Texture* texture() const { return tex_; }

 private:
  std::shared_ptr<RendererRef> rr_;
  SDL_Texture* tex_;
  int w_, h_;
};

struct KeyMap {
  SDL_Scancode code;
  Key key;
};
constexpr KeyMap keyMap[] = {
    {SDL_SCANCODE_ESCAPE, Key::Escape}, {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_RETURN, Key::Enter},  {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_LCTRL, Key::LeftControl},
    {SDL_SCANCODE_UP, Key::Up},         {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_LEFT, Key::Left},     {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_1, Key::Digit1},      {SDL_SCANCODE_2, Key::Digit2},
    {SDL_SCANCODE_5, Key::Digit5},      {SDL_SCANCODE_6, Key::Digit6},
    {SDL_SCANCODE_Z, Key::Z},           {SDL_SCANCODE_L, Key::L},
    {SDL_SCANCODE_P, Key::P},           {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},
    {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_PAUSE, Key::Pause},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_RSHIFT, Key::RightShift},
    {SDL_SCANCODE_LSHIFT, Key::LeftShift},
    {SDL_SCANCODE_RCTRL, Key::RightControl},
    {SDL_SCANCODE_LALT, Key::LeftAlt},
    {SDL_SCANCODE_RALT, Key::RightAlt},
    {SDL_SCANCODE_0, Key::Digit0},
    {SDL_SCANCODE_3, Key::Digit3},
    {SDL_SCANCODE_4, Key::Digit4},
    {SDL_SCANCODE_7, Key::Digit7},
    {SDL_SCANCODE_8, Key::Digit8},
    {SDL_SCANCODE_9, Key::Digit9},
    {SDL_SCANCODE_A, Key::A},
    {SDL_SCANCODE_B, Key::B},
    {SDL_SCANCODE_C, Key::C},
    {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_E, Key::E},
    {SDL_SCANCODE_F, Key::F},
    {SDL_SCANCODE_G, Key::G},
    {SDL_SCANCODE_H, Key::H},
    {SDL_SCANCODE_I, Key::I},
    {SDL_SCANCODE_J, Key::J},
    {SDL_SCANCODE_K, Key::K},
    {SDL_SCANCODE_M, Key::M},
    {SDL_SCANCODE_N, Key::N},
    {SDL_SCANCODE_O, Key::O},
    {SDL_SCANCODE_Q, Key::Q},
    {SDL_SCANCODE_R, Key::R},
    {SDL_SCANCODE_S, Key::S},
    {SDL_SCANCODE_T, Key::T},
    {SDL_SCANCODE_U, Key::U},
    {SDL_SCANCODE_V, Key::V},
    {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_X, Key::X},
    {SDL_SCANCODE_Y, Key::Y},
    {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_PAGEUP, Key::PageUp},
    {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    {SDL_SCANCODE_MINUS, Key::Minus},
    {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_GRAVE, Key::Grave},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_COMMA, Key::Comma},
    {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_KP_0, Key::Keypad0},
    {SDL_SCANCODE_KP_1, Key::Keypad1},
    {SDL_SCANCODE_KP_2, Key::Keypad2},
    {SDL_SCANCODE_KP_3, Key::Keypad3},
    {SDL_SCANCODE_KP_4, Key::Keypad4},
    {SDL_SCANCODE_KP_5, Key::Keypad5},
    {SDL_SCANCODE_KP_6, Key::Keypad6},
    {SDL_SCANCODE_KP_7, Key::Keypad7},
    {SDL_SCANCODE_KP_8, Key::Keypad8},
    {SDL_SCANCODE_KP_9, Key::Keypad9},
    {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
};

// SDL's controller buttons for the standard layout, in PadButton order; the
// triggers are axes in SDL and read separately.
constexpr SDL_GameControllerButton padMap[padButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_GUIDE,
};

constexpr SDL_GameControllerAxis axisMap[padAxisCount] = {
    SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,
};

double axisValue(Sint16 v) { return std::max(-1.0, v / 32767.0); }

int64_t nowNs() {
  static const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 t = SDL_GetPerformanceCounter();
  return static_cast<int64_t>(t / freq * 1'000'000'000 + t % freq * 1'000'000'000 / freq);
}

class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(Options o) : opt_(o) {}
  ~SdlPlatform() override;
  std::string start();

  void SetWindowTitle(std::string_view title) override {
    title_ = title;
    if (win_ != nullptr) SDL_SetWindowTitle(win_, title_.c_str());
  }
  void SetWindowSize(int w, int h) override {
    if (w <= 0 || h <= 0) return;
    size_ = {w, h};
    if (win_ != nullptr) SDL_SetWindowSize(win_, w, h);
  }
  void SetWindowResizable(bool on) override {
    resizable_ = on;
    if (win_ != nullptr) SDL_SetWindowResizable(win_, on ? SDL_TRUE : SDL_FALSE);
  }
  void SetUpdatesPerSecond(int n) override { stepper_.SetRate(n); }
  std::optional<std::string> Run(Game& g) override;

  bool IsFullscreen() const override {
    if (win_ == nullptr) return fullscreen_;
    return (SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN) != 0;
  }
  void SetFullscreen(bool on) override {
    fullscreen_ = on;
    if (win_ != nullptr) SDL_SetWindowFullscreen(win_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  void SetCursorVisible(bool on) override { SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE); }
  double DeviceScale() const override;

  bool KeyHeld(Key k) const override { return in_.KeyHeld(k); }
  int KeyDuration(Key k) const override { return in_.KeyDuration(k); }
  int MouseDuration() const override { return in_.MouseDuration(); }
  Point CursorPosition() const override { return in_.Cursor(); }
  const std::vector<Touch>& TouchesBegun() const override { return in_.TouchesBegun(); }
  const std::vector<PadID>& Gamepads() const override { return padIDs_; }
  bool IsStandardGamepad(PadID id) const override { return find(id) != nullptr; }
  bool PadButtonHeld(PadID id, PadButton b) const override;
  double PadAxisValue(PadID id, PadAxis a) const override;

  std::unique_ptr<Image> NewImage(int w, int h) override;
  void DebugPrint(Image& dst, std::string_view text, int x, int y) override;

  Result<AudioContext*> NewAudioContext(int sampleRate) override;

 private:
  struct Pad {
    PadID id;
    SDL_GameController* gc;
  };

  std::string ensureWindow();
  void handle(const SDL_Event& e, bool& closed);
  void addPad(int deviceIndex);
  void removePad(SDL_JoystickID id);
  SDL_GameController* find(PadID id) const;
  Point toScreen(double wx, double wy) const;
  std::string drawFrame(Game& g);
  SDL_Texture* fontTexture();
  // The loop in parts: the window shown, one pass (the events, the updates due, a
  // draw; false when the loop ends, with its error in result, if any), the window
  // hidden.
  std::string begin();
  bool pass(Game& g, std::optional<std::string>& result);
  void end();
#ifdef __EMSCRIPTEN__
 public:
  void runInBrowser(Game& g, std::function<void(std::optional<std::string>)> done);

 private:
  static void browserPass(void* self);
  Game* browserGame_ = nullptr;
  std::function<void(std::optional<std::string>)> browserDone_;
#endif

  std::string title_;
  Size size_{640, 480};
  bool resizable_ = false;
  bool fullscreen_ = false;
  Stepper stepper_{60};
  int64_t last_ = 0;     // when the loop last counted its due updates, in nanoseconds
  // Where the last touch was, in window coordinates, until the mouse moves (pages only).
  std::optional<std::pair<double, double>> touchAt_;
  bool updated_ = false;  // an update has run in this loop
  InputState in_;
  std::vector<Pad> pads_;
  std::vector<PadID> padIDs_;  // pads_'s ids, in order

  SDL_Window* win_ = nullptr;
  std::shared_ptr<RendererRef> rr_ = std::make_shared<RendererRef>();
  std::unique_ptr<SdlImage> screen_;
  SDL_Texture* font_ = nullptr;
  // Where the logical screen sits in the window, in window coordinates.
  double viewX_ = 0, viewY_ = 0, viewScale_ = 1;

  const Options opt_;
  std::unique_ptr<AudioContext> audio_;
};

std::string SdlPlatform::start() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // Touches are reported as touches; letting SDL turn them into mouse clicks
  // as well would make one tap act twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return std::string("cannot start the video system: ") + SDL_GetError();
  }
  // Without controller support the game is still playable on the keyboard.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // The game reads keys, never text: no input method windows over the picture.
  SDL_StopTextInput();
  return {};
}

SdlPlatform::~SdlPlatform() {
  audio_.reset();
  for (Pad& p : pads_) SDL_GameControllerClose(p.gc);
  screen_.reset();
  if (font_ != nullptr) SDL_DestroyTexture(font_);
  if (rr_->r != nullptr) SDL_DestroyRenderer(rr_->r);
  rr_->r = nullptr;
  if (win_ != nullptr) SDL_DestroyWindow(win_);
  SDL_Quit();
}

namespace {

// Without a GPU, OpenGL still works but rasterises on the CPU through a general shader
// compiler: some 60 MB of code and driver resident for one scaled picture, where SDL's
// own software renderer does the same job in a few megabytes. Where the system can tell
// (a Linux render node), the renderer is chosen accordingly.
bool haveGPU() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
#else
  return true;
#endif
}

}  // namespace

std::string SdlPlatform::ensureWindow() {
  if (win_ != nullptr) return rr_->r != nullptr ? std::string() : std::string("no renderer for the window");
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (resizable_) flags |= SDL_WINDOW_RESIZABLE;
  win_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size_.W, size_.H, flags);
  if (win_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
  if (haveGPU()) {
    rr_->r = SDL_CreateRenderer(win_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  } else {
    // The window's own framebuffer, not a GL texture standing in for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (rr_->r == nullptr) {
    rr_->r = SDL_CreateRenderer(win_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (rr_->r == nullptr) return std::string("cannot make a renderer: ") + SDL_GetError();
  return {};
}

double SdlPlatform::DeviceScale() const {
  if (win_ == nullptr || rr_->r == nullptr) return 1;
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(win_, &ww, &wh);
  if (SDL_GetRendererOutputSize(rr_->r, &dw, &dh) != 0 || ww <= 0 || dw <= 0) return 1;
  return static_cast<double>(dw) / ww;
}

SDL_GameController* SdlPlatform::find(PadID id) const {
  for (const Pad& p : pads_) {
    if (p.id == id) return p.gc;
  }
  return nullptr;
}

bool SdlPlatform::PadButtonHeld(PadID id, PadButton b) const {
  SDL_GameController* gc = find(id);
  if (gc == nullptr || b >= PadButton::Count) return false;
  if (b == PadButton::LeftTrigger || b == PadButton::RightTrigger) {
    const auto axis = b == PadButton::LeftTrigger ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    return axisValue(SDL_GameControllerGetAxis(gc, axis)) > 0.5;
  }
  return SDL_GameControllerGetButton(gc, padMap[static_cast<size_t>(b)]) != 0;
}

double SdlPlatform::PadAxisValue(PadID id, PadAxis a) const {
  SDL_GameController* gc = find(id);
  if (gc == nullptr || a >= PadAxis::Count) return 0;
  return axisValue(SDL_GameControllerGetAxis(gc, axisMap[static_cast<size_t>(a)]));
}

void SdlPlatform::addPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
  if (gc == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  if (find(id) != nullptr) {
    SDL_GameControllerClose(gc);  // SDL counts opens; the pad is already ours
    return;
  }
  pads_.push_back({id, gc});
  padIDs_.push_back(id);
}

void SdlPlatform::removePad(SDL_JoystickID id) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if (it->id == id) {
      SDL_GameControllerClose(it->gc);
      pads_.erase(it);
      std::erase(padIDs_, id);
      return;
    }
  }
}

Point SdlPlatform::toScreen(double wx, double wy) const {
  return {static_cast<int>(std::floor((wx - viewX_) / viewScale_)),
          static_cast<int>(std::floor((wy - viewY_) / viewScale_))};
}

void SdlPlatform::handle(const SDL_Event& e, bool& closed) {
  switch (e.type) {
    case SDL_QUIT:
      closed = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in_.ReleaseAll();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      for (const KeyMap& m : keyMap) {
        if (m.code != e.key.keysym.scancode) continue;
        if (e.type == SDL_KEYDOWN) {
          in_.KeyDown(m.key);
        } else {
          in_.KeyUp(m.key);
        }
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) touchAt_.reset();
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        in_.MouseDown();
      } else {
        in_.MouseUp();
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int ww = 0, wh = 0;
      SDL_GetWindowSize(win_, &ww, &wh);
#ifdef __EMSCRIPTEN__
      // In a page a finger is the pointer, as on the browser's own pages: the
      // cursor goes where it touches and a touch presses the left button, so that
      // whatever the mouse reaches (the DIP button among it) answers to a finger,
      // and the editor, which takes both, still gets one click per touch.
      if (e.type == SDL_FINGERUP) {
        in_.MouseUp();
      } else {
        touchAt_ = {e.tfinger.x * ww, e.tfinger.y * wh};
        if (e.type == SDL_FINGERDOWN) in_.MouseDown();
      }
      break;
#endif
      const Point p = toScreen(e.tfinger.x * ww, e.tfinger.y * wh);
      const TouchID id = static_cast<TouchID>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) in_.TouchDown(id, p);
      if (e.type == SDL_FINGERMOTION) in_.TouchMove(id, p);
      if (e.type == SDL_FINGERUP) in_.TouchUp(id);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      addPad(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      removePad(e.cdevice.which);
      break;
    default:
      break;
  }
}

std::unique_ptr<Image> SdlPlatform::NewImage(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  SDL_Texture* tex = nullptr;
  if (ensureWindow().empty()) {
    tex = SDL_CreateTexture(rr_->r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    // Drawing replaces pixels, as on the CPU side.
    if (tex != nullptr) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
  }
  // A texture the renderer refused leaves an image that ignores uploads and
  // draws: the game keeps running with a blank picture rather than crashing.
  return std::make_unique<SdlImage>(rr_, tex, w, h);
}

SDL_Texture* SdlPlatform::fontTexture() {
  if (font_ != nullptr || rr_->r == nullptr) return font_;
  const int n = font::last - font::first + 1;
  image::RGBA sheet(n * font::advance, font::glyphH);
  for (int i = 0; i < n; i++) {
    const char c = static_cast<char>(font::first + i);
    font::ForEachPixel(std::string_view(&c, 1), i * font::advance, 0,
                       [&](int x, int y) { sheet.Set(x, y, {255, 255, 255, 255}); });
  }
  font_ = SDL_CreateTexture(rr_->r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, sheet.Width(), sheet.Height());
  if (font_ == nullptr) return nullptr;
  SDL_UpdateTexture(font_, nullptr, sheet.Pix.data(), sheet.Stride);
  // Glyphs are drawn over what is there: only their lit pixels land.
  SDL_SetTextureBlendMode(font_, SDL_BLENDMODE_BLEND);
  return font_;
}

void SdlPlatform::DebugPrint(Image& dst, std::string_view text, int x, int y) {
  auto& img = static_cast<SdlImage&>(dst);
  SDL_Texture* f = fontTexture();
  if (f == nullptr || img.texture() == nullptr) return;
  SDL_SetRenderTarget(rr_->r, img.texture());
  int cx = x, cy = y;
  for (char c : text) {
    if (c == '\n') {
      cx = x;
      cy += font::lineHeight;
      continue;
    }
    if (c < font::first || c > font::last) c = '?';
    const SDL_Rect src{(c - font::first) * font::advance, 0, font::glyphW, font::glyphH};
    const SDL_Rect to{cx, cy, font::glyphW, font::glyphH};
    SDL_RenderCopy(rr_->r, f, &src, &to);
    cx += font::advance;
  }
}

Result<AudioContext*> SdlPlatform::NewAudioContext(int sampleRate) {
  if (audio_) {
    if (audio_->SampleRate() != sampleRate) {
      return Error("an audio context at " + std::to_string(audio_->SampleRate()) + " Hz already exists");
    }
    return Result<AudioContext*>(audio_.get());
  }
  if (opt_.Mute) {
    audio_ = NewSilentAudioContext(sampleRate);
    return Result<AudioContext*>(audio_.get());
  }
  auto made = newAudioContext(sampleRate);
  if (!made.Ok()) return made.Error();
  audio_ = std::move(made.Value());
  return Result<AudioContext*>(audio_.get());
}

std::string SdlPlatform::drawFrame(Game& g) {
  SDL_Renderer* r = rr_->r;
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(win_, &ww, &wh);
  if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0) return std::string("renderer lost: ") + SDL_GetError();
  if (ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0) return {};  // minimised

  Size ls = g.Layout(ww, wh);
  // A screen larger than the renderer can hold is cut down instead of failing.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(r, &info);
  const int maxW = info.max_texture_width > 0 ? info.max_texture_width : 8192;
  const int maxH = info.max_texture_height > 0 ? info.max_texture_height : 8192;
  ls.W = std::clamp(ls.W, 1, maxW);
  ls.H = std::clamp(ls.H, 1, maxH);
  if (!screen_ || screen_->Bounds() != ls) {
    screen_.reset();
    SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, ls.W, ls.H);
    if (tex == nullptr) return std::string("cannot make the screen texture: ") + SDL_GetError();
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    screen_ = std::make_unique<SdlImage>(rr_, tex, ls.W, ls.H);
  }
  SDL_SetRenderTarget(r, screen_->texture());
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  g.Draw(*screen_);

  // The screen fills the window as far as its shape allows, centred.
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const double k = std::min(static_cast<double>(ow) / ls.W, static_cast<double>(oh) / ls.H);
  const double dx = (ow - ls.W * k) / 2, dy = (oh - ls.H * k) / 2;
  const SDL_FRect dst{static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(ls.W * k),
                      static_cast<float>(ls.H * k)};
  SDL_RenderCopyF(r, screen_->texture(), nullptr, &dst);
  SDL_RenderPresent(r);

  // Cursor and touches arrive in window coordinates; keep the way back.
  const double px = static_cast<double>(ow) / ww;
  viewX_ = dx / px;
  viewY_ = dy / px;
  viewScale_ = k / px;
  return {};
}

std::string SdlPlatform::begin() {
  if (std::string err = ensureWindow(); !err.empty()) return err;
  SDL_SetWindowTitle(win_, title_.c_str());
  SDL_SetWindowResizable(win_, resizable_ ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowFullscreen(win_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowWindow(win_);
  SDL_RaiseWindow(win_);
  last_ = nowNs();
  updated_ = false;
  return {};
}

void SdlPlatform::end() {
  SDL_HideWindow(win_);
  in_.ReleaseAll();
}

bool SdlPlatform::pass(Game& g, std::optional<std::string>& result) {
  bool closed = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e, closed);
  if (closed) return false;

  const int64_t now = nowNs();
  const int due = stepper_.Due(now - last_);
  last_ = now;
  Status st;
  for (int i = 0; i < due && st.IsContinue() && !closed; i++) {
    // When the loop catches up, every update still sees the input that
    // arrived before it, not only the first one of the frame.
    if (i > 0) {
      while (SDL_PollEvent(&e)) handle(e, closed);
      if (closed) break;
    }
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (touchAt_) {
      in_.MoveCursor(toScreen(touchAt_->first, touchAt_->second));
    } else {
      in_.MoveCursor(toScreen(mx, my));
    }
    in_.Advance();
    st = g.Update();
    updated_ = true;
  }
  if (st.IsTermination() || closed) return false;
  if (st.IsError()) {
    result = st.error;
    return false;
  }
  // Nothing is drawn before the first update: the game has not started.
  if (updated_) {
    if (std::string err = drawFrame(g); !err.empty()) {
      result = err;
      return false;
    }
  }
  return true;
}

std::optional<std::string> SdlPlatform::Run(Game& g) {
  if (std::string err = begin(); !err.empty()) return err;
  std::optional<std::string> result;
  for (;;) {
    const int64_t frameStart = nowNs();
    if (!pass(g, result)) break;

    // Without a working vertical blank wait (virtual displays, some drivers)
    // present returns at once; pace the frames to the display's refresh rate
    // then, so the loop does not spin a core.
    int hz = 60;
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(win_, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    const int64_t period = 1'000'000'000 / hz;
    const int64_t spent = nowNs() - frameStart;
    if (spent < period - 500'000) SDL_Delay(static_cast<Uint32>((period - spent) / 1'000'000));
  }
  end();
  return result;
}

#ifdef __EMSCRIPTEN__
void SdlPlatform::runInBrowser(Game& g, std::function<void(std::optional<std::string>)> done) {
  if (std::string err = begin(); !err.empty()) {
    done(err);
    return;
  }
  browserGame_ = &g;
  browserDone_ = std::move(done);
  // One pass per animation frame of the page; the browser paces the loop.
  emscripten_set_main_loop_arg(&SdlPlatform::browserPass, this, 0, 0);
}

void SdlPlatform::browserPass(void* self) {
  auto* p = static_cast<SdlPlatform*>(self);
  std::optional<std::string> result;
  if (p->pass(*p->browserGame_, result)) return;
  emscripten_cancel_main_loop();
  p->end();
  p->browserGame_ = nullptr;
  auto done = std::move(p->browserDone_);
  p->browserDone_ = nullptr;
  if (done) done(result);
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
void RunInBrowser(Platform& p, Game& g, std::function<void(std::optional<std::string>)> done) {
  static_cast<SdlPlatform&>(p).runInBrowser(g, std::move(done));
}
#endif

Result<std::unique_ptr<Platform>> New(Options o) {
  auto p = std::make_unique<SdlPlatform>(o);
  if (std::string err = p->start(); !err.empty()) {
    SDL_Quit();
    return Error(err);
  }
  return Result<std::unique_ptr<Platform>>(std::move(p));
}

}  // namespace zandik::platform::sdl
