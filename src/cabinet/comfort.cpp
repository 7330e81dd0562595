/*
 * Turns the update's keys and pad buttons into comfort flags, runs the update's frames by those
 * flags, and saves screenshots of the drawn canvas. input must come before run in an update,
 * because run reads the advance and fast-forward flags that input sets. run, write and silence
 * share the sound state: the last pair written, whether a pause has ramped down, and whether the
 * next sound must ramp up. That shared state lets a pause fade from the exact value last played
 * and lets the sound after it rise from silence.
 */
#include "cabinet/comfort.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "image/png.h"
#include "persist/persist.h"
#include "persist/utf8path.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;
using platform::Key;

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// rate / 30 is one update's floats (rate / 60 pairs, two floats each), with 64 floats spare per
// frame. At 48,000 Hz that is (1,600 + 64) × 8 = 13,312 floats.
comforts::comforts(int rate, std::function<int64_t()> clock, const controls& ctl)
    : rate_(rate), clock_(std::move(clock)), page_(makeHelp(ctl)) {
  // One update's sound is rate / 60 stereo pairs; room to spare, so play never allocates.
  ffBuf_.reserve(static_cast<size_t>(rate / 30 + 64) * ffMaxFrames);
}

void comforts::input(keys& k, const padExtra& pads, display& d) {
  // Escape closes the help first; the same press does not also quit or close the editor.
  if (help_ && k.pressed(Key::Escape)) {
    help_ = false;
    k.eat(Key::Escape);
  }
  if (k.pressed(act::Help)) help_ = !help_;

  // Pad buttons are levels, so each is compared with the previous update's state. Holding the
  // button toggles pause once, not once per update.
  const bool padPause = pads.pause && !prevPadPause_;
  const bool padStep = pads.fastForward && !prevPadFast_;
  prevPadPause_ = pads.pause;
  prevPadFast_ = pads.fastForward;
  if (k.pressed(act::Pause) || padPause) setPaused(!paused_, d);
  // While paused the fast-forward trigger steps one frame per pull.
  advance_ = paused_ && (k.pressed(act::Advance) || padStep);
  fast_ = !paused_ && (k.held(act::FastForward) || pads.fastForward);
  if (k.pressed(act::Screenshot)) shot_ = true;
}

void comforts::setPaused(bool on, display& d) {
  paused_ = on;
  if (on) {
    d.say("PAUSED");
  } else {
    d.unsay("PAUSED");
  }
}

void comforts::run(machine::Machine& m, ring& r, std::vector<float>& samples, display& d) {
  frames_ = 0;
  if (paused_) {
    // Renews the toast just before it runs out, so PAUSED stays up for the whole pause.
    if (d.toastLeft() <= 1) d.say("PAUSED");
    if (!silent_) {
      // From the last value played down to silence.
      const int n = std::max(1, rate_ * fadeMs / 1000);
      samples.resize(static_cast<size_t>(n) * 2);
      for (int i = 0; i < n; i++) {
        const float g = static_cast<float>(n - 1 - i) / static_cast<float>(n);
        samples[static_cast<size_t>(2 * i)] = lastL_ * g;
        samples[static_cast<size_t>(2 * i + 1)] = lastR_ * g;
      }
      r.write(samples);
      // silent_ keeps the ramp from repeating on later paused updates, and fadeIn_ makes the first
      // sound after the pause rise.
      lastL_ = lastR_ = 0;
      silent_ = true;
      fadeIn_ = true;
    }
    if (!advance_) return;
    m.RunFrame(samples);  // a single frame's sound would only click: not played
    frames_ = 1;
    return;
  }
  // Cleared so that the next pause ramps down again.
  silent_ = false;

  if (!fast_) {
    m.RunFrame(samples);
    write(r, samples);
    frames_ = 1;
    return;
  }

  // Fast-forward: as many frames as the budget allows by the cost of the last one.
  ffBuf_.clear();
  const int64_t t0 = clock_();
  int64_t last = t0;
  int n = 0;
  while (n < ffMaxFrames) {
    // The first frame always runs. A later frame runs only if elapsed time plus the last frame's
    // cost stays within the budget: at 3 ms a frame, after three frames 9 + 3 > 10 ms, so n = 3.
    if (n > 0 && last - t0 + frameNs_ > ffBudgetNs) break;
    m.RunFrame(samples);
    ffBuf_.insert(ffBuf_.end(), samples.begin(), samples.end());
    n++;
    const int64_t now = clock_();
    // frameNs_ outlives the update, so each estimate uses the most recent frame measured.
    frameNs_ = now - last;
    last = now;
  }
  frames_ = n;
  // Each output pair is the mean of n consecutive pairs: one update's worth of
  // sound, n times higher.
  const size_t pairs = ffBuf_.size() / 2 / static_cast<size_t>(n);
  samples.resize(pairs * 2);
  for (size_t i = 0; i < pairs; i++) {
    float l = 0, rr = 0;
    for (size_t j = 0; j < static_cast<size_t>(n); j++) {
      l += ffBuf_[2 * (i * static_cast<size_t>(n) + j)];
      rr += ffBuf_[2 * (i * static_cast<size_t>(n) + j) + 1];
    }
    samples[2 * i] = l / static_cast<float>(n);
    samples[2 * i + 1] = rr / static_cast<float>(n);
  }
  write(r, samples);
}

void comforts::silence(ring& r, std::vector<float>& samples) {
  // One update's worth of zero pairs, at least one pair: 800 pairs at 48,000 Hz.
  samples.assign(static_cast<size_t>(std::max(1, rate_ / 60)) * 2, 0.0f);
  r.write(samples);
  lastL_ = lastR_ = 0;
  fadeIn_ = true;
}

void comforts::write(ring& r, std::vector<float>& samples) {
  if (fadeIn_) {
    // The ramp is capped at the samples present; the gain rises from 0 at i = 0 toward 1.
    const size_t n = std::min(samples.size() / 2, static_cast<size_t>(std::max(1, rate_ * fadeMs / 1000)));
    for (size_t i = 0; i < n; i++) {
      const float g = static_cast<float>(i) / static_cast<float>(n);
      samples[2 * i] *= g;
      samples[2 * i + 1] *= g;
    }
    fadeIn_ = false;
  }
  // The last pair is what a later pause ramps down from. It is kept only when at least one full
  // pair was written.
  if (samples.size() >= 2) {
    lastL_ = samples[samples.size() - 2];
    lastR_ = samples[samples.size() - 1];
  }
  r.write(samples);
}

namespace {

// zandik-20261216-141012-345.png, in local time.
std::string shotName(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // Milliseconds within the current second, for the name's last field.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  const std::tm tm = persist::LocalTime(secs);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
  std::snprintf(buf, sizeof buf, "zandik-%04d%02d%02d-%02d%02d%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace

void comforts::screenshot(const image::RGBA& canvas, const fs::path& dir, display& d) {
  // Cleared before any work, so a failed shot is reported once and not retried at every draw.
  shot_ = false;
  std::string err =
      dir.empty() ? "there is no configuration folder" : persist::MakeDirs(persist::Utf8FromPath(dir), 0755);
  std::string png;
  if (err.empty()) err = image::EncodePNG(canvas, png);
  if (err.empty()) {
    const std::string stem = shotName(std::chrono::system_clock::now());
    fs::path file = dir / (stem + ".png");
    std::error_code ec;
    // When the name exists, suffixes -2 through -99 are tried in turn. The error_code overload of
    // exists does not throw.
    for (int i = 2; fs::exists(file, ec) && i < 100; i++) file = dir / (stem + "-" + std::to_string(i) + ".png");
    err = persist::WriteFileAtomic(persist::Utf8FromPath(file), png, 0644);
  }
  if (err.empty()) {
    d.say("SCREENSHOT SAVED");
  } else {
    // A failure goes both to standard error with its reason and to a toast.
    std::fprintf(stderr, "zandik: screenshot not saved: %s\n", err.c_str());
    d.say("SCREENSHOT FAILED");
  }
}

}  // namespace zandik::cabinet
