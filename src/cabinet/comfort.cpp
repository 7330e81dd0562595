#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "cabinet/cabinet.h"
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

bool Cabinet::pressed(act a) const {
  const keyList& keys = cf.ctl.of(a);
  for (size_t i = 0; i < keys.n; i++) {
    if (keys.k[i] != cf.eaten && p.KeyDuration(keys.k[i]) == 1) return true;
  }
  return false;
}

bool Cabinet::held(act a) const { return cabinet::held(p, cf.ctl.of(a)); }

void Cabinet::startComfort(int rate) {
  cf.rate = rate;
  // One update's sound is rate / 60 stereo pairs; room to spare, so play never allocates.
  const size_t perFrame = static_cast<size_t>(rate / 30 + 64);
  samples.reserve(perFrame);
  cf.ffBuf.reserve(perFrame * ffMaxFrames);
  const controlsRead r = cabinet::loadControls(configFile("controls.json"));
  cf.ctl = r.c;
  cf.page = makeHelp(cf.ctl);
  if (r.unreadable) {
    std::fprintf(stderr, "zandik: controls.json is not a JSON object; the usual controls apply\n");
    say("CONTROLS.JSON IGNORED");
  } else if (!r.problems.empty()) {
    for (const std::string& pr : r.problems) {
      std::fprintf(stderr, "zandik: controls.json: %s; the usual binding is kept\n", pr.c_str());
    }
    say("CONTROLS.JSON PARTLY IGNORED");
  }
}

void Cabinet::comfortInput(const padExtra& pads) {
  cf.eaten = Key::Count;
  // Escape closes the help first; the same press does not also quit or close the editor.
  if (cf.help && pressed(Key::Escape)) {
    cf.help = false;
    cf.eaten = Key::Escape;
  }
  if (pressed(act::Help)) cf.help = !cf.help;

  const bool padPause = pads.pause && !cf.prevPadPause;
  const bool padStep = pads.fastForward && !cf.prevPadFast;
  cf.prevPadPause = pads.pause;
  cf.prevPadFast = pads.fastForward;
  if (pressed(act::Pause) || padPause) setPaused(!cf.paused);
  // While paused the fast-forward trigger steps one frame per pull.
  cf.advance = cf.paused && (pressed(act::Advance) || padStep);
  cf.fast = !cf.paused && (held(act::FastForward) || pads.fastForward);
  if (pressed(act::Screenshot)) cf.shot = true;
}

void Cabinet::setPaused(bool on) {
  cf.paused = on;
  if (on) {
    say("PAUSED");
  } else if (toast == "PAUSED") {
    toastT = 0;
  }
}

void Cabinet::runFrames() {
  cf.frames = 0;
  if (cf.paused) {
    if (toastT <= 1) say("PAUSED");
    if (!cf.silent) {
      // From the last value played down to silence.
      const int n = std::max(1, cf.rate * fadeMs / 1000);
      samples.resize(static_cast<size_t>(n) * 2);
      for (int i = 0; i < n; i++) {
        const float g = static_cast<float>(n - 1 - i) / static_cast<float>(n);
        samples[static_cast<size_t>(2 * i)] = cf.lastL * g;
        samples[static_cast<size_t>(2 * i + 1)] = cf.lastR * g;
      }
      ring->write(samples);
      cf.lastL = cf.lastR = 0;
      cf.silent = true;
      cf.fadeIn = true;
    }
    if (!cf.advance) return;
    m->RunFrame(samples);  // a single frame's sound would only click: not played
    cf.frames = 1;
    return;
  }
  cf.silent = false;

  if (!cf.fast) {
    m->RunFrame(samples);
    writeSound();
    cf.frames = 1;
    return;
  }

  // Fast-forward: as many frames as the budget allows by the cost of the last one.
  cf.ffBuf.clear();
  const int64_t t0 = cf.clock();
  int64_t last = t0;
  int n = 0;
  while (n < ffMaxFrames) {
    if (n > 0 && last - t0 + cf.frameNs > ffBudgetNs) break;
    m->RunFrame(samples);
    cf.ffBuf.insert(cf.ffBuf.end(), samples.begin(), samples.end());
    n++;
    const int64_t now = cf.clock();
    cf.frameNs = now - last;
    last = now;
  }
  cf.frames = n;
  // Each output pair is the mean of n consecutive pairs: one update's worth of
  // sound, n times higher.
  const size_t pairs = cf.ffBuf.size() / 2 / static_cast<size_t>(n);
  samples.resize(pairs * 2);
  for (size_t i = 0; i < pairs; i++) {
    float l = 0, r = 0;
    for (size_t j = 0; j < static_cast<size_t>(n); j++) {
      l += cf.ffBuf[2 * (i * static_cast<size_t>(n) + j)];
      r += cf.ffBuf[2 * (i * static_cast<size_t>(n) + j) + 1];
    }
    samples[2 * i] = l / static_cast<float>(n);
    samples[2 * i + 1] = r / static_cast<float>(n);
  }
  writeSound();
}

void Cabinet::writeSound() {
  if (cf.fadeIn) {
    const size_t n = std::min(samples.size() / 2, static_cast<size_t>(std::max(1, cf.rate * fadeMs / 1000)));
    for (size_t i = 0; i < n; i++) {
      const float g = static_cast<float>(i) / static_cast<float>(n);
      samples[2 * i] *= g;
      samples[2 * i + 1] *= g;
    }
    cf.fadeIn = false;
  }
  if (samples.size() >= 2) {
    cf.lastL = samples[samples.size() - 2];
    cf.lastR = samples[samples.size() - 1];
  }
  ring->write(samples);
}

namespace {

// zandik-20261216-141012-345.png, in local time.
std::string shotName(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  const std::tm tm = persist::LocalTime(secs);
  char buf[64];
  std::snprintf(buf, sizeof buf, "zandik-%04d%02d%02d-%02d%02d%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace

void Cabinet::screenshot(const image::RGBA& canvas) {
  cf.shot = false;
  const fs::path dir = configFile("screenshots");
  std::string err =
      dir.empty() ? "there is no configuration folder" : persist::MakeDirs(persist::Utf8FromPath(dir), 0755);
  std::string png;
  if (err.empty()) err = image::EncodePNG(canvas, png);
  if (err.empty()) {
    const std::string stem = shotName(std::chrono::system_clock::now());
    fs::path file = dir / (stem + ".png");
    std::error_code ec;
    for (int i = 2; fs::exists(file, ec) && i < 100; i++) file = dir / (stem + "-" + std::to_string(i) + ".png");
    err = persist::WriteFileAtomic(persist::Utf8FromPath(file), png, 0644);
  }
  if (err.empty()) {
    say("SCREENSHOT SAVED");
  } else {
    std::fprintf(stderr, "zandik: screenshot not saved: %s\n", err.c_str());
    say("SCREENSHOT FAILED");
  }
}

}  // namespace zandik::cabinet
