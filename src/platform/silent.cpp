/*
 * Discards sound at a device's pace. Each player owns a thread that, while playing, asks its
 * reader for one buffer of 16-bit stereo bytes per buffer period and drops them. Play starts the
 * thread on first use, Pause parks it on the condition variable, and Close wakes and joins it,
 * then clears the reader. All state is guarded by mu_. The reader is called with the lock
 * released, so Pause, Close or SetBufferSize can run during a read.
 */
#include "platform/silent.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zandik::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The same default as a device's: 70 ms of sound a pull until told otherwise.
constexpr std::chrono::milliseconds defaultBuffer{70};
constexpr size_t bytesPerFrame = 4;  // 16-bit stereo

class SilentPlayer final : public Player {
 public:
  SilentPlayer(int rate, Reader& r) : rate_(rate), reader_(&r) { setFrames(defaultBuffer); }
  ~SilentPlayer() override { Close(); }

  void SetBufferSize(std::chrono::milliseconds d) override {
    std::lock_guard lock(mu_);
    setFrames(d);
  }

  void Play() override {
    std::lock_guard lock(mu_);
    if (reader_ == nullptr || playing_) return;
    playing_ = true;
    // The thread is made once and reused across pauses; after Close it has ended and Play does not
    // start another.
    if (!thread_.joinable()) thread_ = std::thread([this] { pull(); });
    wake_.notify_all();
  }

  void Pause() override {
    std::lock_guard lock(mu_);
    playing_ = false;
    wake_.notify_all();
  }

  void Close() override {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      playing_ = false;
      wake_.notify_all();
    }
    // After the join the reader is never called again.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    std::lock_guard lock(mu_);
    reader_ = nullptr;
  }

  bool IsPlaying() const override {
    std::lock_guard lock(mu_);
    return playing_;
  }

 private:
  // Called with mu_ held.
  void setFrames(std::chrono::milliseconds d) {
    // For example, 48000 Hz and 70 ms give 3360 frames, which lies inside the 64 to 32768 clamp.
    long long f = static_cast<long long>(rate_) * d.count() / 1000;
    frames_ = static_cast<size_t>(std::clamp(f, 64LL, 32768LL));
  }

  void pull() {
    std::vector<uint8_t> buf;
    std::unique_lock lock(mu_);
    Clock::time_point next = Clock::now();
    while (!closed_) {
      if (!playing_) {
        wake_.wait(lock, [this] { return closed_ || playing_; });
        // Resuming restarts the schedule from now, so time spent paused is not paid back with a
        // burst of pulls.
        next = Clock::now();
        continue;
      }
      const size_t n = frames_ * bytesPerFrame;
      // For example, 3360 frames at 48000 Hz give a 70 ms period.
      const auto period = std::chrono::nanoseconds(static_cast<int64_t>(frames_) * 1'000'000'000 / rate_);
      // A device asks for its first buffer at once, then one per period.
      if (wake_.wait_until(lock, next, [this] { return closed_ || !playing_; })) continue;
      buf.resize(n);
      Reader* r = reader_;
      lock.unlock();
      if (r != nullptr) r->Read(buf.data(), n);
      lock.lock();
      next += period;
      // After a long stall (a suspended machine) the backlog beyond a second is dropped.
      const Clock::time_point now = Clock::now();
      if (now - next > std::chrono::seconds(1)) next = now;
    }
  }

  const int rate_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  Reader* reader_;
  size_t frames_ = 0;
  bool playing_ = false;
  bool closed_ = false;
  std::thread thread_;
};

class SilentContext final : public AudioContext {
 public:
  explicit SilentContext(int rate) : rate_(rate) {}
  int SampleRate() const override { return rate_; }
  Result<std::unique_ptr<Player>> NewPlayer(Reader& r) override {
    return Result<std::unique_ptr<Player>>(std::make_unique<SilentPlayer>(rate_, r));
  }

 private:
  int rate_;
};

}  // namespace

std::unique_ptr<AudioContext> NewSilentAudioContext(int sampleRate) {
  // A rate of zero or below falls back to 48000.
  return std::make_unique<SilentContext>(sampleRate > 0 ? sampleRate : 48000);
}

}  // namespace zandik::platform
