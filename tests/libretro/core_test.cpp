// The libretro core through its C API, loaded with dlopen as a front end loads it: what
// it reports, the content it takes and refuses, the options, and pictures and sound that
// match the headless runner's byte for byte for the same input.
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

namespace zandik::testing {
namespace {

namespace fs = std::filesystem;

const std::string corePath = ZANDIK_CORE;
const std::string runnerPath = ZANDIK_RUNNER;
const std::string cartridge = ZANDIK_CARTRIDGE;

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(ZANDIK_BINARY_DIR) / "tests" / "libretro" / "scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string allLog(const Host& h) {
  std::string s;
  for (const std::string& line : h.log) s += line;
  return s;
}

constexpr uint32_t btn(unsigned id) { return 1u << id; }

// One scripted session, written both as RetroPad frames for the core and as a runner
// script: a coin, a start, the keeper walking up and down with the d-pad and the stick,
// sparks thrown, start 2 and a late second coin.
struct Event {
  int At;
  const char* Verb;  // runner verb: pad (one frame), paddown, padup, axis
  const char* Name;  // runner button or axis
  unsigned Id;       // RetroPad button; for axis, 0 = x, 1 = y
  double Value = 0;  // axis value
};

const std::vector<Event> session = {
    {60, "pad", "select", RETRO_DEVICE_ID_JOYPAD_SELECT},
    {100, "paddown", "start", RETRO_DEVICE_ID_JOYPAD_START},
    {103, "padup", "start", RETRO_DEVICE_ID_JOYPAD_START},
    {160, "paddown", "a", RETRO_DEVICE_ID_JOYPAD_B},
    {170, "paddown", "dup", RETRO_DEVICE_ID_JOYPAD_UP},
    {200, "padup", "dup", RETRO_DEVICE_ID_JOYPAD_UP},
    {205, "padup", "a", RETRO_DEVICE_ID_JOYPAD_B},
    {210, "axis", "ly", 1, 1.0},
    {240, "axis", "ly", 1, 0.0},
    {245, "paddown", "b", RETRO_DEVICE_ID_JOYPAD_A},
    {250, "paddown", "ddown", RETRO_DEVICE_ID_JOYPAD_DOWN},
    {280, "padup", "ddown", RETRO_DEVICE_ID_JOYPAD_DOWN},
    {281, "axis", "ly", 1, -1.0},
    {300, "axis", "ly", 1, 0.0},
    {300, "padup", "b", RETRO_DEVICE_ID_JOYPAD_A},
    {310, "pad", "x", RETRO_DEVICE_ID_JOYPAD_X},
    {330, "paddown", "select", RETRO_DEVICE_ID_JOYPAD_SELECT},
    {335, "padup", "select", RETRO_DEVICE_ID_JOYPAD_SELECT},
};

std::string runnerScript() {
  std::ostringstream s;
  for (const Event& e : session) {
    s << e.At << " " << e.Verb << " " << e.Name;
    if (std::string(e.Verb) == "axis") s << " " << e.Value;
    s << "\n";
  }
  return s.str();
}

// The RetroPad held in frame f according to the session.
PadFrame padAt(int f) {
  PadFrame p;
  uint32_t held = 0;
  for (const Event& e : session) {
    if (e.At > f) break;
    const std::string verb = e.Verb;
    if (verb == "pad") {
      if (e.At == f) p.Buttons |= btn(e.Id);
    } else if (verb == "paddown") {
      held |= btn(e.Id);
    } else if (verb == "padup") {
      held &= ~btn(e.Id);
    } else {
      const auto v = static_cast<int16_t>(std::lround(std::clamp(e.Value * 32768.0, -32768.0, 32767.0)));
      (e.Id == 0 ? p.X : p.Y) = v;
    }
  }
  p.Buttons |= held;
  return p;
}

struct RunnerOutput {
  std::vector<uint8_t> frames;  // RGBA canvases, one after the other
  std::vector<uint8_t> pcm;     // 16-bit little-endian stereo
};

RunnerOutput runRunner(const fs::path& dir, int updates, const std::string& viewFlag) {
  std::ofstream(dir / "script.txt") << runnerScript();
  const std::string cmd = "'" + runnerPath + "' --updates " + std::to_string(updates) + " " + viewFlag +
                          " --script '" + (dir / "script.txt").string() + "' --frames '" +
                          (dir / "frames.rgba").string() + "' --pcm '" + (dir / "samples.pcm").string() + "' '" +
                          cartridge + "' > '" + (dir / "runner.out").string() + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return {readFile(dir / "frames.rgba"), readFile(dir / "samples.pcm")};
}

// Compares the core's pictures with the runner's canvases frame by frame, every pixel
// but those in the excluded rectangle; returns the first difference, or "".
std::string comparePictures(const std::vector<Picture>& core, const std::vector<uint8_t>& runner, unsigned w,
                            unsigned h, int exX = 0, int exY = 0, int exW = 0, int exH = 0) {
  const size_t frameBytes = static_cast<size_t>(w) * h * 4;
  if (runner.size() != frameBytes * core.size()) {
    return "runner gave " + std::to_string(runner.size() / frameBytes) + " frames of " + std::to_string(w) + "x" +
           std::to_string(h) + ", the core " + std::to_string(core.size());
  }
  for (size_t f = 0; f < core.size(); f++) {
    const Picture& p = core[f];
    if (p.W != w || p.H != h) return "frame " + std::to_string(f) + " has the wrong size";
    const uint8_t* r = runner.data() + f * frameBytes;
    for (unsigned y = 0; y < h; y++) {
      for (unsigned x = 0; x < w; x++) {
        const bool excluded = static_cast<int>(x) >= exX && static_cast<int>(x) < exX + exW &&
                              static_cast<int>(y) >= exY && static_cast<int>(y) < exY + exH;
        if (excluded) continue;
        const uint8_t* q = r + (static_cast<size_t>(y) * w + x) * 4;
        const uint32_t want = static_cast<uint32_t>(q[0]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[2];
        if (p.Px[static_cast<size_t>(y) * w + x] != want) {
          return "frame " + std::to_string(f) + " differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      }
    }
  }
  return "";
}

std::vector<uint8_t> bytesOf(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> b;
  b.reserve(pcm.size() * 2);
  for (int16_t s : pcm) {
    const auto u = static_cast<uint16_t>(s);
    b.push_back(static_cast<uint8_t>(u & 0xFF));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
  return b;
}

TEST(LibretroCore, ReportsTheBoardsOwnTimingZipContentAndItsPictureSizes) {
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  EXPECT_EQ(h.api_version(), 1u);

  retro_system_info si{};
  h.system_info(&si);
  EXPECT_STREQ(si.valid_extensions, "zip");
  EXPECT_TRUE(si.need_fullpath);
  EXPECT_TRUE(si.block_extract);

  ASSERT_TRUE(h.Load(cartridge.c_str())) << allLog(h);
  EXPECT_EQ(h.pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
  EXPECT_GT(h.descriptors, 0);
  retro_system_av_info av{};
  h.av_info(&av);
  EXPECT_DOUBLE_EQ(av.timing.fps, 16000.0 / 264.0);
  EXPECT_DOUBLE_EQ(av.timing.sample_rate, 48484.0);
  EXPECT_EQ(av.geometry.base_width, 224u);
  EXPECT_EQ(av.geometry.base_height, 256u);
  EXPECT_EQ(av.geometry.max_width, 398u);
  EXPECT_EQ(av.geometry.max_height, 256u);
  EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 224.0f / 256.0f);

  // One picture and one sample batch per frame; a frame's batch may be a sample longer or
  // shorter (the sound path catches up in steps), the batches add up to the rate.
  h.Step(606);
  EXPECT_EQ(h.videoCalls, 606u);
  ASSERT_EQ(h.batchFrames.size(), 606u);
  for (size_t n : h.batchFrames) EXPECT_NEAR(static_cast<double>(n), 48484.0 * 264 / 16000, 2.0);
  EXPECT_NEAR(static_cast<double>(h.audio.size() / 2), 48484.0 * 606 * 264 / 16000, 2.0);
  EXPECT_EQ(h.polls, 606);
}

// The classic view: every picture and every sample as the runner's for the same input.
TEST(LibretroCore, ClassicPicturesAndSoundMatchTheRunnerFrameForFrame) {
  constexpr int frames = 420;
  const fs::path dir = scratch("classic");
  const RunnerOutput want = runRunner(dir, frames, "--classic");

  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  ASSERT_TRUE(h.Load(cartridge.c_str())) << allLog(h);
  h.script = padAt;
  h.Step(frames);
  EXPECT_EQ(comparePictures(h.pictures, want.frames, 224, 256), "");
  EXPECT_EQ(bytesOf(h.audio), want.pcm);
  // The session really played: a coin became a credit and the game began.
  const auto* ram = static_cast<const uint8_t*>(h.memory_data(RETRO_MEMORY_SYSTEM_RAM));
  ASSERT_NE(ram, nullptr);
  EXPECT_NE(ram[0x06], 0) << "a game is in progress";
  bool sound = false;
  for (int16_t s : h.audio) sound |= s != 0;
  EXPECT_TRUE(sound);
}

// The landscape view with the statistics panels: the runner's canvas but for the DIP
// button, which the core has no editor for.
TEST(LibretroCore, LandscapeWithPanelsMatchesTheRunnerButForTheDipButton) {
  constexpr int frames = 360;
  const fs::path dir = scratch("plus");
  const RunnerOutput want = runRunner(dir, frames, "--plus");

  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.values["zandik_view"] = "landscape with ZANDIK+";
  ASSERT_TRUE(h.Load(cartridge.c_str())) << allLog(h);
  retro_system_av_info av{};
  h.av_info(&av);
  EXPECT_EQ(av.geometry.base_width, 398u);
  EXPECT_EQ(av.geometry.base_height, 224u);
  h.script = padAt;
  h.Step(frames);
  EXPECT_EQ(comparePictures(h.pictures, want.frames, 398, 224, 3, 205, 80, 16), "");
  EXPECT_EQ(bytesOf(h.audio), want.pcm);
}

TEST(LibretroCore, ViewOptionChangesTheGeometryAtRunTime) {
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  h.Step(2);
  EXPECT_TRUE(h.geometries.empty());
  // An update that leaves the view as it is changes nothing.
  h.SetOption("zandik_dip_lives", "4");
  h.Step(1);
  EXPECT_TRUE(h.geometries.empty());

  struct Case {
    const char* value;
    unsigned w, h;
  };
  for (const Case& c : {Case{"landscape", 398, 224}, Case{"landscape with ZANDIK+", 398, 224},
                        Case{"classic", 224, 256}}) {
    SCOPED_TRACE(c.value);
    const size_t before = h.geometries.size();
    h.SetOption("zandik_view", c.value);
    h.Step(1);
    ASSERT_EQ(h.geometries.size(), before + 1);
    EXPECT_EQ(h.geometries.back().base_width, c.w);
    EXPECT_EQ(h.geometries.back().base_height, c.h);
    EXPECT_FLOAT_EQ(h.geometries.back().aspect_ratio, static_cast<float>(c.w) / static_cast<float>(c.h));
    EXPECT_EQ(h.pictures.back().W, c.w);
    EXPECT_EQ(h.pictures.back().H, c.h);
  }
}

}  // namespace
}  // namespace zandik::testing
