// The libretro core's save states across versions: RetroArch keeps them in its own
// folders (save slots, and the states netplay and run-ahead hand around), so a state an
// earlier core wrote must load in every later one and play on exactly as it did.
//
//   compat-core make  <core> <zip> <view> <state out>   plays frames 0 to 299 and saves
//   compat-core check <core> <zip> <view> <state>       loads it and plays frames 300 to 599
//
// check prints what the front end received (pictures and samples, as FNV-1a hashes) so
// that the corpus can hold what the version that wrote the state produced.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host.h"

namespace {

using zandik::testing::Host;
using zandik::testing::PadFrame;

constexpr int saveAt = 300, playTo = 600;

// A coin, a start, then the keeper walking and firing.
PadFrame play(int f) {
  PadFrame p;
  if (f == 20) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_SELECT;
  if (f >= 50 && f < 53) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_START;
  if (f >= 90 && f % 8 < 4) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_B;
  if (f >= 120 && f % 60 < 20) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_UP;
  if (f >= 120 && f % 60 >= 40) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_DOWN;
  if (f == 450) p.Buttons |= 1u << RETRO_DEVICE_ID_JOYPAD_SELECT;
  return p;
}

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

int usage() {
  std::fprintf(stderr, "usage: compat-core make|check <core> <zip> <view> <state>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return usage();
  const std::string mode = argv[1], view = argv[4], file = argv[5];
  if (mode != "make" && mode != "check") return usage();
  Host h(argv[2]);
  if (!h.Ok()) {
    std::fprintf(stderr, "compat-core: %s\n", h.Error().c_str());
    return 1;
  }
  h.values["zandik_view"] = view;
  if (!h.Load(argv[3])) {
    std::fprintf(stderr, "compat-core: the core refused %s\n", argv[3]);
    return 1;
  }
  h.script = play;
  if (mode == "make") {
    h.keepPictures = false;
    h.Step(saveAt);
    std::vector<char> s(h.serialize_size());
    if (!h.serialize(s.data(), s.size())) return 1;
    std::ofstream out(file, std::ios::binary);
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    return out.flush() ? 0 : 1;
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!h.unserialize(s.data(), s.size())) {
    std::fprintf(stderr, "compat-core: the core refused the state %s\n", file.c_str());
    return 1;
  }
  h.audio.clear();
  h.frame = saveAt;
  uint64_t pictures = 0xcbf29ce484222325ull;
  for (int f = saveAt; f < playTo; f++) {
    h.pictures.clear();
    h.Step(1);
    for (const auto& p : h.pictures) {
      pictures = fnv(pictures, &p.W, sizeof p.W);
      pictures = fnv(pictures, &p.H, sizeof p.H);
      pictures = fnv(pictures, p.Px.data(), p.Px.size() * sizeof p.Px[0]);
    }
  }
  std::printf("core_frames %d\ncore_pictures_fnv %016llx\ncore_audio_fnv %016llx\ncore_samples %zu\n", playTo - saveAt,
              static_cast<unsigned long long>(pictures),
              static_cast<unsigned long long>(fnv(0xcbf29ce484222325ull, h.audio.data(), h.audio.size() * 2)),
              h.audio.size() / 2);
  return 0;
}
