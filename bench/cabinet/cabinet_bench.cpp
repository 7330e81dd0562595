// The cabinet's own cost per update and per draw, on the scripted platform, with the
// heap allocations each makes (the target is none once running). An update is one
// board frame plus input, ring and tracker; at 60 updates a second it must stay far
// below 16.7 ms. A draw is measured without the final scaled copy into the window,
// which the GPU does in the real program. Plays the bundled cartridge when it has
// been built (its attract mode keeps sprites and sound busy), else a ROM set of zeros.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "cabinet/cabinet.h"
#include "platform/fake.h"

#include "alloc_count.h"

namespace {

using namespace zandik;

// A window that takes the picture and does nothing with it.
class NullTarget final : public platform::Image {
 public:
  platform::Size Bounds() const override { return {1194, 672}; }
  void Upload(const image::RGBA&) override {}
  void DrawImage(const platform::Image&, const platform::Transform&) override {}
};

struct Rig {
  platform::FakePlatform p;
  std::unique_ptr<cabinet::Cabinet> c;

  Rig() {
    const std::filesystem::path cart = std::filesystem::path(ZANDIK_BINARY_DIR) / "cartridge" / "zandik.zip";
    cabinet::Options o;
    o.Plus = true;
    // Fast-forward runs its full eight frames (a clock that stands still).
    o.Clock = [] { return int64_t{0}; };
    Result<std::unique_ptr<cabinet::Cabinet>> r =
        std::filesystem::exists(cart) ? cabinet::New(p, {cart}, o) : cabinet::build(p, assets::ROMs{}, o);
    if (r.Ok()) c = std::move(r.Value());
    // Past the start-up, so the storage that lives for the run is made.
    if (c) {
      for (int i = 0; i < 120; i++) p.Step(*c);
    }
  }
  // What the audio device would take, so that the ring never fills and drops.
  void drain(std::vector<uint8_t>& out) { p.Players().front()->reader->Read(out.data(), out.size()); }
  void tap(platform::Key k) {
    p.KeyDown(k);
    p.Step(*c);
    p.KeyUp(k);
  }
};

void perItem(benchmark::State& state, int64_t before) {
  state.counters["allocs/iter"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_Update(benchmark::State& state) {
  Rig rig;
  if (!rig.c) return state.SkipWithError("no cabinet");
  // With a gamepad connected the pads are read every update; that must not allocate.
  if (state.range(0) != 0) rig.p.ConnectPad(1);
  // The player would drain the ring; keep it from filling up and dropping.
  std::vector<uint8_t> out(8192);
  const int64_t before = allocations.load();
  for (auto _ : state) {
    rig.p.Step(*rig.c);
    rig.drain(out);
  }
  perItem(state, before);
  state.counters["updates/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Update)->Arg(0)->Arg(1)->ArgName("pad")->Unit(benchmark::kMicrosecond);

// An update with run-ahead: the committed frame, then a snapshot, `ahead` frames more
// without sound and statistics, and the board put back.
void BM_UpdateRunAhead(benchmark::State& state) {
  Rig rig;
  if (!rig.c) return state.SkipWithError("no cabinet");
  rig.c->machine().SetRunAhead(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(8192);
  rig.p.Step(*rig.c);
  rig.drain(out);
  const int64_t before = allocations.load();
  for (auto _ : state) {
    rig.p.Step(*rig.c);
    rig.drain(out);
  }
  perItem(state, before);
  if (rig.c->machine().ShownAhead() != state.range(0)) state.SkipWithError("the update did not look ahead");
}
BENCHMARK(BM_UpdateRunAhead)->DenseRange(1, 4)->ArgName("ahead")->Unit(benchmark::kMicrosecond);

// Fast-forward with the budget left out (a clock that stands still): the cost of its
// full eight board frames and the averaging of their sound. It must fit the budget
// of an update (cabinet::ffBudgetNs) with room to spare for the draw; paused, an
// update is only the cabinet's own bookkeeping.
void BM_UpdateFastForward(benchmark::State& state) {
  Rig rig;
  if (!rig.c) return state.SkipWithError("no cabinet");
  rig.p.KeyDown(platform::Key::RightShift);
  rig.p.Step(*rig.c);
  std::vector<uint8_t> out(8192);
  const int64_t before = allocations.load();
  int64_t frames = 0;
  for (auto _ : state) {
    rig.p.Step(*rig.c);
    frames += rig.c->comfort().frames();
    rig.drain(out);
  }
  perItem(state, before);
  state.counters["frames/update"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["budget_ms"] = static_cast<double>(cabinet::ffBudgetNs) / 1e6;
}
BENCHMARK(BM_UpdateFastForward)->Unit(benchmark::kMillisecond);

void BM_UpdatePaused(benchmark::State& state) {
  Rig rig;
  if (!rig.c) return state.SkipWithError("no cabinet");
  rig.p.KeyDown(platform::Key::Pause);
  rig.p.Step(*rig.c);
  rig.p.KeyUp(platform::Key::Pause);
  const int64_t before = allocations.load();
  for (auto _ : state) rig.p.Step(*rig.c);
  perItem(state, before);
}
BENCHMARK(BM_UpdatePaused)->Unit(benchmark::kMicrosecond);

void drawBench(benchmark::State& state, int view, bool editor, bool plus, bool help = false) {
  Rig rig;
  if (!rig.c) return state.SkipWithError("no cabinet");
  // Into the view by its keys; a draw leaves the toast where it is.
  if (view == 1) rig.tap(platform::Key::L);
  if (editor) rig.tap(platform::Key::Tab);
  if (!plus) rig.tap(platform::Key::P);
  if (help) rig.tap(platform::Key::F1);
  rig.c->say("ZANDIK+ ON");
  NullTarget target;
  rig.c->Draw(target);  // makes the GPU image
  const int64_t before = allocations.load();
  for (auto _ : state) rig.c->Draw(target);
  perItem(state, before);
}

void BM_DrawLandscapePlus(benchmark::State& state) { drawBench(state, 0, false, true); }
void BM_DrawLandscape(benchmark::State& state) { drawBench(state, 0, false, false); }
void BM_DrawClassic(benchmark::State& state) { drawBench(state, 1, false, false); }
void BM_DrawEditor(benchmark::State& state) { drawBench(state, 0, true, false); }
// The help overlay over the landscape view: it formats its rows on every draw.
void BM_DrawLandscapeHelp(benchmark::State& state) {
  drawBench(state, 0, false, false, true);
}
BENCHMARK(BM_DrawLandscapePlus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLandscape)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawClassic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLandscapeHelp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
