// A fixed amount of work for counting instructions under valgrind, where the timed
// benchmarks would run a varying number of iterations:
//
//   valgrind --tool=callgrind --toggle-collect='*measured*' build/bench/profile-board cartridge 1000
//
// counts 1,000 frames of the cartridge in play (after the same lead-in as
// bench_board's), `busy N` N frames of the busy test programs, `zexdoc N` N million
// Z80 instructions of ZEXDOC's mix on a flat bus, `verify N` the verification of a
// movie of the first N frames of bench_verify's scripted play. Only the measured part
// runs inside a function whose name has "measured" in it, so the set-up is not counted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "board/board.h"
#include "busy_programs.h"
#include "cartridge_play.h"
#include "cpm.h"
#include "assets/assets.h"
#include "machine/verify.h"
#include "scripted_play.h"

namespace {

using namespace zandik;

[[gnu::noinline]] void measuredCartridge(board::bench::CartridgePlay& play, long frames) {
  for (long i = 0; i < frames; ++i) play.Next();
}

[[gnu::noinline]] void measuredBoard(board::Board& b, long frames, std::vector<float>& buf) {
  for (long i = 0; i < frames; ++i) {
    b.RunFrame();
    b.DrainSamples(buf);
  }
}

[[gnu::noinline]] void measuredZexdoc(z80::cpm::Machine<z80::cpm::FlatBus>& m, long instructions) {
  m.Run(instructions);
}

[[gnu::noinline]] Result<void> measuredVerify(const assets::ROMs& roms, const std::vector<uint8_t>& movie,
                                             machine::certificate& c) {
  return machine::Verify(roms, movie, c);
}

// The bundled cartridge, or nothing (said on stderr).
std::optional<assets::ROMs> cartridgeROMs() {
  auto roms = assets::Load({ZANDIK_BINARY_DIR "/cartridge/zandik.zip"});
  if (!roms) {
    std::fprintf(stderr, "no cartridge: %s\n", roms.Error().Text.c_str());
    return std::nullopt;
  }
  return std::move(roms.Value());
}

int usage() {
  std::fprintf(stderr, "usage: profile-board cartridge FRAMES | busy FRAMES | zexdoc MILLIONS | verify FRAMES\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const long n = std::atol(argv[2]);
  if (n <= 0) return usage();
  if (std::strcmp(argv[1], "cartridge") == 0) {
    const std::optional<assets::ROMs> roms = cartridgeROMs();
    if (!roms) return 1;
    auto b = board::New(*roms);
    board::bench::CartridgePlay play(*b);
    measuredCartridge(play, n);
    std::printf("%ld cartridge frames, board frame count %llu\n", n,
                static_cast<unsigned long long>(b->Frames));
    std::printf("sound program laps replayed: %llu\n", static_cast<unsigned long long>(b->SkippedLaps));
    return 0;
  }
  if (std::strcmp(argv[1], "verify") == 0) {
    const std::optional<assets::ROMs> roms = cartridgeROMs();
    if (!roms) return 1;
    const std::vector<uint8_t> movie = machine::bench::ScriptedMovie(*roms, n, "profile-board");
    machine::certificate c;
    const Result<void> r = measuredVerify(*roms, movie, c);
    if (!r.Ok() || c.Result != machine::Verdict::Verified) {
      std::fprintf(stderr, "the movie did not verify\n");
      return 1;
    }
    std::printf("%zu frames verified\n", c.Played);
    return 0;
  }
  if (std::strcmp(argv[1], "busy") == 0) {
    auto roms = board::testprog::busyROMs();
    auto b = board::New(*roms);
    b->SetRate(48484);
    std::vector<float> buf;
    for (int i = 0; i < 10; ++i) b->RunFrame();  // past the set-up code, as bench_board
    measuredBoard(*b, n, buf);
    std::printf("%ld busy frames\n", n);
    return 0;
  }
  if (std::strcmp(argv[1], "zexdoc") == 0) {
    const std::vector<uint8_t> program = z80::cpm::FindProgram("zexdoc.com", nullptr);
    if (program.empty()) {
      std::fprintf(stderr, "zexdoc.com not found (set ZANDIK_CONFORMANCE)\n");
      return 1;
    }
    auto m = std::make_unique<z80::cpm::Machine<z80::cpm::FlatBus>>();
    m->Load(program);
    measuredZexdoc(*m, n * 1'000'000);
    std::printf("%lld instructions\n", static_cast<long long>(m->instructions));
    return 0;
  }
  return usage();
}
