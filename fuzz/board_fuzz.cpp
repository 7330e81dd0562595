// The whole board on arbitrary ROM images: any program on either processor, any
// graphics and colour PROMs, a few frames with sound, rendering in both views and the
// statistics tracker watching.
//
// Input layout: an eight-byte header (frames, options, the DIP and input bytes, the
// output rate), then the images. A rest as long as a whole ROM set is read as one, the
// regions in order (main, sound, tiles, sprites, PROMs), so real sets can be seeds. A
// shorter rest is cut into five equal parts, each repeated to fill its region, so that
// even a short input puts code at every address.
//
// Properties: every frame ends (a hang is a -timeout finding) with both processors
// at their targets and not far past them; the samples are stereo pairs of equal values
// within -1 ... 1; the decoded graphics stay in their ranges; the rendered picture is
// opaque everywhere; the tracker counts no more than the board did.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/roms.h"
#include "board/board.h"
#include "board/gfx.h"
#include "board/video.h"
#include "fuzz_util.h"
#include "image/image.h"
#include "present/present.h"
#include "stats/stats.h"

using namespace zandik;

namespace {

constexpr std::size_t headerBytes = 8;
static_assert(sizeof(assets::ROMs) == 32768 + 3 * 8192 + 544, "a ROM set is its five regions back to back");
constexpr std::array<int, 8> rates = {48000, 44100, 22050, 8000, 96000, 48484, 11025, 192000};
// The longest a single step can overrun its target: a run of DD/FD prefixes that the
// processor cuts off, or the slowest instruction plus an interrupt acceptance.
constexpr uint64_t maxOvershoot = 4 * 256 + 64;

void fill(std::span<uint8_t> region, std::span<const uint8_t> part) {
  if (part.empty()) return;
  for (std::size_t i = 0; i < region.size(); ++i) region[i] = part[i % part.size()];
}

bool opaque(const image::RGBA& img) {
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) {
      if (img.At(x, y).A != 255) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < headerBytes) return 0;
  const uint8_t* h = data;
  const int frames = 1 + h[0] % 4;
  const uint8_t opts = h[1];
  const std::span<const uint8_t> images(data + headerBytes, size - headerBytes);

  static assets::ROMs roms;  // 58 KB: kept off the stack
  roms = {};
  const std::array<std::span<uint8_t>, 5> regions = {roms.Main, roms.Sound, roms.Tiles, roms.Sprites, roms.PROM};
  if (images.size() >= sizeof(assets::ROMs)) {
    std::size_t at = 0;
    for (std::span<uint8_t> r : regions) {
      std::copy_n(images.begin() + static_cast<std::ptrdiff_t>(at), r.size(), r.begin());
      at += r.size();
    }
  } else {
    const std::size_t part = images.size() / 5;
    for (std::size_t i = 0; i < regions.size(); ++i) fill(regions[i], images.subspan(i * part, part));
  }

  auto gfx = board::NewGfx(roms.PROM, roms.Tiles, roms.Sprites);
  for (const auto& t : gfx->Tiles) FUZZ_CHECK(std::ranges::all_of(t, [](uint8_t p) { return p < 16; }));
  for (const auto& s : gfx->Sprites) FUZZ_CHECK(std::ranges::all_of(s, [](uint8_t p) { return p < 16; }));
  FUZZ_CHECK(std::ranges::all_of(gfx->TileLUT, [](uint8_t v) { return v >= 16 && v < 32; }));
  FUZZ_CHECK(std::ranges::all_of(gfx->SprLUT, [](uint8_t v) { return v < 16; }));
  FUZZ_CHECK(std::ranges::all_of(gfx->Palette, [](image::Color c) { return c.A == 255; }));

  auto b = board::New(roms);
  const int rate = rates[h[7] % rates.size()];
  b->SetRate(rate);
  b->DSW0 = h[2];
  b->DSW1 = h[3];
  b->In0 = h[4];
  b->In1 = h[5];
  b->In2 = h[6];

  stats::Tracker tr;
  int64_t arrowCommands = 0;
  if (opts & 1) {
    tr.Attach(*b);
    b->OnSound = [&arrowCommands, toTracker = b->OnSound](uint8_t cmd) {
      if (cmd == 1) ++arrowCommands;
      toTracker(cmd);
    };
  }
  int64_t instructions = 0;
  if (opts & 2) b->Hook = [&](uint16_t) { ++instructions; };

  image::RGBA up(present::ClassicW, present::ClassicH), hud(present::ClassicW, present::ClassicH);
  image::RGBA landscape(present::LandscapeW, present::LandscapeH);
  std::vector<float> samples;

  for (int f = 0; f < frames; ++f) {
    // Vary the machine between frames the way the cabinet can: inputs, resets.
    if (opts & 4) b->In0 = static_cast<uint8_t>(b->In0 ^ (1u << (f & 7)));
    if ((opts & 8) && f == 1) b->Reset();
    if ((opts & 16) && f == 2) b->PowerOn();

    const uint64_t frames0 = b->Frames;
    const uint64_t mainTarget = b->frameMain + board::mainPerFrame;
    const double soundTarget = b->frameSound + board::soundPerFrame;
    instructions = 0;
    b->RunFrame();
    FUZZ_CHECK(b->Frames == frames0 + 1);
    FUZZ_CHECK(b->Main.Cycles >= mainTarget && b->Main.Cycles < mainTarget + maxOvershoot);
    FUZZ_CHECK(static_cast<double>(b->Sound.Cycles) >= std::floor(soundTarget) - 1);
    FUZZ_CHECK(static_cast<double>(b->Sound.Cycles) < soundTarget + maxOvershoot);
    if (opts & 2) FUZZ_CHECK(instructions > 0 && instructions <= static_cast<int64_t>(board::mainPerFrame / 4 + 1));

    b->DrainSamples(samples);
    FUZZ_CHECK(samples.size() % 2 == 0);
    // One frame of sound at the output rate, give or take the sample in progress.
    FUZZ_CHECK(samples.size() / 2 <= static_cast<std::size_t>(rate / 60.0) + 2);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
      FUZZ_CHECK(samples[i] == samples[i + 1]);
      FUZZ_CHECK(samples[i] >= -1.0f && samples[i] <= 1.0f);
    }

    if (opts & 1) {
      tr.Frame();
      FUZZ_CHECK(tr.Life.Games <= f + 1);
      FUZZ_CHECK(tr.Life.Arrows <= arrowCommands && tr.Game.Arrows <= tr.Life.Arrows);
      FUZZ_CHECK(tr.Life.BestAcc >= 0 && tr.Life.BestAcc <= 1000);
      // Six BCD digits read at face value: at most 165 per byte pair.
      FUZZ_CHECK(tr.Score >= 0 && tr.Score <= 165 * 10101);
    }

    present::Classic(*b, *gfx, up);
    present::Landscape(*b, *gfx, hud, landscape, (opts & 1) ? &tr : nullptr);
    FUZZ_CHECK(opaque(up) && opaque(landscape));
  }
  return 0;
}
