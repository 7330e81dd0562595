// The scripted play of the verify benchmarks: a movie recorded from power-on on the
// bundled cartridge by the machine playing a game again and again: a coin and a start
// every minute (a coin during a game only adds a credit), walking up and down in a
// slow zig-zag and firing a few times a second.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/roms.h"
#include "machine/machine.h"
#include "machine/verify.h"

namespace zandik::machine::bench {

// The controls of frame f.
inline Controls Scripted(int64_t f) {
  const int64_t t = f % 3600;
  Controls c;
  c.Coin = t == 20;
  c.Start1 = t >= 80 && t < 84;
  c.Up = (f / 45) % 4 == 0;
  c.Down = (f / 45) % 4 == 2;
  c.Fire = f % 17 < 3;
  return c;
}

// A movie of `frames` frames of the scripted play; empty if it could not be recorded.
inline std::vector<uint8_t> ScriptedMovie(const assets::ROMs& roms, int64_t frames, const char* program) {
  Machine m(roms, Options{.Rate = usualRate, .RewindFrames = 0});
  if (!m.StartRecording({.Begins = Start::PowerOn, .Program = program})) return {};
  std::vector<float> samples;
  for (int64_t f = 0; f < frames; ++f) {
    m.Input(Scripted(f));
    m.RunFrame(samples);
  }
  return m.StopRecording();
}

}  // namespace zandik::machine::bench
