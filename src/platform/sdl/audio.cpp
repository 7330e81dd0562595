#include "platform/sdl/audio.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace zandik::platform::sdl {
namespace {

// Until told otherwise a device asks for 70 ms of sound at a time: short
// enough to keep latency low, long enough not to starve under load.
constexpr int defaultBufferMs = 70;

// Said with every failure to reach a sound device, in the problem window and on
// standard error: the program can play without one.
constexpr const char* noDeviceHint = "\n\nNo sound device? Start the\nprogram with --mute to play\nwithout sound.";

class SdlPlayer final : public Player {
 public:
  SdlPlayer(int rate, Reader& r) : rate_(rate), reader_(&r) {}
  ~SdlPlayer() override { Close(); }

  // Opens the device, paused; returns the error text or empty.
  std::string open(int frames) {
    int ask = frames;
#ifdef __EMSCRIPTEN__
    // The browser's audio processing node takes a power of two from 256 to 16384
    // frames at a time.
    ask = 256;
    while (ask < frames && ask < 16384) ask *= 2;
#endif
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = static_cast<Uint16>(ask);
    want.callback = &SdlPlayer::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, so the
    // reader always sees the format it was promised.
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev_ == 0) return std::string("cannot open the audio device: ") + SDL_GetError() + noDeviceHint;
    frames_ = frames;
    return {};
  }

  void SetBufferSize(std::chrono::milliseconds d) override {
    if (dev_ == 0) return;
    long long f = static_cast<long long>(rate_) * d.count() / 1000;
    if (f < 64) f = 64;
    if (f > 32768) f = 32768;  // the device's sample count is 16 bits wide
    const int frames = static_cast<int>(f);
    if (frames == frames_) return;
    const bool was = playing_;
    SDL_CloseAudioDevice(dev_);
    dev_ = 0;
    // Should the new size be refused, the old one worked a moment ago.
    if (!open(frames).empty() && !open(frames_).empty()) {
      Close();
      return;
    }
    if (was) SDL_PauseAudioDevice(dev_, 0);
  }

  void Play() override {
    if (dev_ == 0) return;
    SDL_PauseAudioDevice(dev_, 0);
    playing_ = true;
  }
  void Pause() override {
    if (dev_ == 0) return;
    SDL_PauseAudioDevice(dev_, 1);
    playing_ = false;
  }
  void Close() override {
    // Closing the device waits for a running callback, so the reader is
    // never called once this returns.
    if (dev_ != 0) SDL_CloseAudioDevice(dev_);
    dev_ = 0;
    playing_ = false;
    reader_ = nullptr;
  }
  bool IsPlaying() const override { return playing_; }

 private:
  static void SDLCALL callback(void* self, Uint8* stream, int len) {
    auto* p = static_cast<SdlPlayer*>(self);
    const size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    size_t got = p->reader_ != nullptr ? p->reader_->Read(stream, n) : 0;
    if (got > n) got = n;
    std::memset(stream + got, 0, n - got);
  }

  int rate_;
  Reader* reader_;
  SDL_AudioDeviceID dev_ = 0;
  int frames_ = 0;
  bool playing_ = false;
};

class SdlContext final : public AudioContext {
 public:
  explicit SdlContext(int rate) : rate_(rate) {}
  ~SdlContext() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  int SampleRate() const override { return rate_; }
  Result<std::unique_ptr<Player>> NewPlayer(Reader& r) override {
    auto p = std::make_unique<SdlPlayer>(rate_, r);
    if (std::string err = p->open(rate_ * defaultBufferMs / 1000); !err.empty()) {
      return Error(err);
    }
    return Result<std::unique_ptr<Player>>(std::move(p));
  }

 private:
  int rate_;
};

}  // namespace

Result<std::unique_ptr<AudioContext>> newAudioContext(int sampleRate) {
  using R = Result<std::unique_ptr<AudioContext>>;
  if (sampleRate <= 0 || sampleRate > 384000) {
    return Error("invalid audio sample rate " + std::to_string(sampleRate));
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return Error(std::string("cannot start audio: ") + SDL_GetError() + noDeviceHint);
  }
  return R(std::make_unique<SdlContext>(sampleRate));
}

}  // namespace zandik::platform::sdl
