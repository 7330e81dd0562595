#include "platform/fake.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/font.h"

namespace zandik::platform {

void DrawScaled(image::RGBA& dst, const image::RGBA& src, const Transform& t) {
  const int sw = src.Width(), sh = src.Height();
  // The negated tests also turn away a NaN scale.
  if (!(t.ScaleX > 0) || !(t.ScaleY > 0) || sw <= 0 || sh <= 0) return;
  // The source column under each destination column's centre, -1 for none;
  // worked out once per draw rather than once per pixel.
  std::vector<int> cols(static_cast<size_t>(dst.Width()), -1);
  for (int x = dst.Rect.MinX; x < dst.Rect.MaxX; x++) {
    // Column x takes source column floor((x + 0.5 - X) / ScaleX). With ScaleX 2 and X 10, x 13
    // gives floor(1.75) = 1, and x 9 gives floor(-0.25) = -1, which stays -1 and leaves that
    // column untouched.
    const double u = std::floor((x + 0.5 - t.X) / t.ScaleX);
    if (u >= 0 && u < sw) cols[static_cast<size_t>(x - dst.Rect.MinX)] = static_cast<int>(u);
  }
  for (int y = dst.Rect.MinY; y < dst.Rect.MaxY; y++) {
    const double v = std::floor((y + 0.5 - t.Y) / t.ScaleY);
    if (v < 0 || v >= sh) continue;
    const uint8_t* from = src.Row(src.Rect.MinY + static_cast<int>(v));
    uint8_t* to = dst.Row(y);
    for (size_t i = 0; i < cols.size(); i++) {
      if (cols[i] >= 0) std::memcpy(to + i * 4, from + static_cast<size_t>(cols[i]) * 4, 4);
    }
  }
}

void PrintText(image::RGBA& dst, std::string_view text, int x, int y, image::Color c) {
  font::ForEachPixel(text, x, y, [&](int px, int py) {
    if (dst.In(px, py)) dst.Set(px, py, c);
  });
}

void FakeImage::Upload(const image::RGBA& pix) {
  uploads_++;
  // The upload is counted even when the size differs, and then no pixel changes. A SizeOnly image
  // is 0 by 0, so it keeps nothing.
  if (pix.Width() != pix_.Width() || pix.Height() != pix_.Height()) return;
  for (int y = 0; y < pix_.Height(); y++) {
    std::memcpy(pix_.Row(y), pix.Row(pix.Rect.MinY + y), static_cast<size_t>(pix_.Width()) * 4);
  }
}

void FakeImage::DrawImage(const Image& src, const Transform& t) {
  // A SizeOnly image has no pixels to draw into. src is taken to be a FakeImage, as every image
  // this platform makes is one.
  if (pix_.Width() == 0) return;
  DrawScaled(pix_, static_cast<const FakeImage&>(src).pix_, t);
}

std::vector<uint8_t> FakePlayerState::Pull(size_t n) {
  if (mode == Mode::Closed || reader == nullptr) return {};
  std::vector<uint8_t> out(n, 0);
  const size_t got = reader->Read(out.data(), n);
  // Bytes the reader left unfilled become silence; min keeps a count above n inside the buffer.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(std::min(got, n)), out.end(), uint8_t{0});
  return out;
}

namespace {

class FakePlayer final : public Player {
 public:
  explicit FakePlayer(std::shared_ptr<FakePlayerState> s) : s_(std::move(s)) {}
  ~FakePlayer() override { Close(); }
  void SetBufferSize(std::chrono::milliseconds d) override { s_->buffer = d; }
  void Play() override {
    if (s_->mode != FakePlayerState::Mode::Closed) s_->mode = FakePlayerState::Mode::Playing;
  }
  void Pause() override {
    if (s_->mode != FakePlayerState::Mode::Closed) s_->mode = FakePlayerState::Mode::Paused;
  }
  // The state outlives this player in FakePlatform's list, so a test still sees Closed and a
  // cleared reader after the player is destroyed.
  void Close() override {
    s_->mode = FakePlayerState::Mode::Closed;
    s_->reader = nullptr;
  }
  bool IsPlaying() const override { return s_->mode == FakePlayerState::Mode::Playing; }

 private:
  std::shared_ptr<FakePlayerState> s_;
};

}  // namespace

class FakePlatform::Context final : public AudioContext {
 public:
  Context(FakePlatform& p, int rate) : p_(p), rate_(rate) {}
  int SampleRate() const override { return rate_; }
  Result<std::unique_ptr<Player>> NewPlayer(Reader& r) override {
    // This fails on every call while FailPlayers holds a message, not only on the first.
    if (!p_.playerError_.empty()) return Error(p_.playerError_);
    auto s = std::make_shared<FakePlayerState>();
    s->reader = &r;
    s->sampleRate = rate_;
    p_.players_.push_back(s);
    return Result<std::unique_ptr<Player>>(std::make_unique<FakePlayer>(s));
  }

 private:
  FakePlatform& p_;
  int rate_;
};

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

void FakePlatform::SetWindowSize(int w, int h) {
  window_ = {w, h};
  // Dropping any simulated resize makes the next DrawFrame report this size to Layout.
  outside_.reset();
}

std::optional<std::string> FakePlatform::Run(Game& g) {
  // A Termination or an Error returns before that update's frame is drawn. A CloseAfter of 0 or
  // less runs no update.
  for (int64_t i = 0; i < CloseAfter; i++) {
    if (BeforeUpdate) BeforeUpdate(i);
    Status s = Step(g);
    if (s.IsTermination()) return std::nullopt;
    if (s.IsError()) return s.error;
    DrawFrame(g);
  }
  return std::nullopt;
}

Status FakePlatform::Step(Game& g) {
  // Advance comes first, so Update sees the input scripted since the previous Step.
  in_.Advance();
  updates_++;
  return g.Update();
}

void FakePlatform::DrawFrame(Game& g) {
  const Size out = outside_.value_or(window_);
  layout_ = g.Layout(out.W, out.H);
  const int w = std::max(layout_.W, 0), h = std::max(layout_.H, 0);
  if (!keepScreen_) {
    screen_ = FakeImage::SizeOnly(w, h);
  } else {
    screen_ = FakeImage(w, h);
    image::RGBA& s = screen_.Pixels();
    // The fourth byte of each pixel is its alpha; setting it to 255 makes the fresh screen opaque.
    for (size_t i = 3; i < s.Pix.size(); i += 4) s.Pix[i] = 255;
  }
  printed_.clear();
  g.Draw(screen_);
  frames_++;
}

const FakePlatform::Pad* FakePlatform::pad(PadID id) const {
  for (const Pad& p : pads_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

FakePlatform::Pad* FakePlatform::pad(PadID id) {
  return const_cast<Pad*>(static_cast<const FakePlatform*>(this)->pad(id));
}

bool FakePlatform::IsStandardGamepad(PadID id) const {
  const Pad* p = pad(id);
  return p != nullptr && p->standard;
}

bool FakePlatform::PadButtonHeld(PadID id, PadButton b) const {
  const Pad* p = pad(id);
  // An unknown id, a pad that is not standard, or a button at or past Count all read as not held.
  if (p == nullptr || !p->standard || b >= PadButton::Count) return false;
  return p->buttons[static_cast<size_t>(b)];
}

double FakePlatform::PadAxisValue(PadID id, PadAxis a) const {
  const Pad* p = pad(id);
  if (p == nullptr || !p->standard || a >= PadAxis::Count) return 0;
  return p->axes[static_cast<size_t>(a)];
}

void FakePlatform::ConnectPad(PadID id, bool standard) {
  // Connecting the same id again changes nothing. padIDs_ grows with pads_, so Gamepads lists pads
  // in the order they were connected.
  if (pad(id) != nullptr) return;
  Pad p;
  p.id = id;
  p.standard = standard;
  pads_.push_back(p);
  padIDs_.push_back(id);
}

void FakePlatform::DisconnectPad(PadID id) {
  std::erase_if(pads_, [id](const Pad& p) { return p.id == id; });
  std::erase(padIDs_, id);
}

void FakePlatform::SetPadButton(PadID id, PadButton b, bool held) {
  // The value is stored even for a pad that is not standard, though reads of such a pad stay false
  // and 0.
  if (Pad* p = pad(id); p != nullptr && b < PadButton::Count) p->buttons[static_cast<size_t>(b)] = held;
}

void FakePlatform::SetPadAxis(PadID id, PadAxis a, double v) {
  if (Pad* p = pad(id); p != nullptr && a < PadAxis::Count) p->axes[static_cast<size_t>(a)] = v;
}

std::unique_ptr<Image> FakePlatform::NewImage(int w, int h) {
  return std::make_unique<FakeImage>(std::max(w, 0), std::max(h, 0));
}

void FakePlatform::DebugPrint(Image& dst, std::string_view text, int x, int y) {
  printed_.push_back({std::string(text), x, y});
  // The text is recorded even on a SizeOnly screen, whose empty pixels take no text.
  PrintText(static_cast<FakeImage&>(dst).Pixels(), text, x, y, {255, 255, 255, 255});
}

Result<AudioContext*> FakePlatform::NewAudioContext(int sampleRate) {
  // While a context exists, its own rate returns it and any other rate, even an invalid one, gets
  // the error. The rate is validated only when the context is made.
  if (audio_) {
    if (audio_->SampleRate() != sampleRate) {
      return Error("an audio context at " + std::to_string(audio_->SampleRate()) + " Hz already exists");
    }
    return Result<AudioContext*>(audio_.get());
  }
  if (sampleRate <= 0) return Error("invalid audio sample rate " + std::to_string(sampleRate));
  audio_ = std::make_unique<Context>(*this, sampleRate);
  audioRate_ = sampleRate;
  return Result<AudioContext*>(audio_.get());
}

}  // namespace zandik::platform
