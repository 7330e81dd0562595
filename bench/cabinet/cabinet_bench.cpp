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
    Result<std::unique_ptr<cabinet::Cabinet>> r =
        std::filesystem::exists(cart)
            ? cabinet::New(p, {cart}, false, true, nullptr, false, std::nullopt)
            : cabinet::build(p, assets::ROMs{}, false, true, nullptr, false, std::nullopt);
    if (r.Ok()) c = std::move(r.Value());
    // Past the start-up, so the storage that lives for the run is made.
    if (c) {
      for (int i = 0; i < 120; i++) p.Step(*c);
    }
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
    rig.c->ring->Read(out.data(), out.size());
  }
  perItem(state, before);
  state.counters["updates/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Update)->Arg(0)->Arg(1)->ArgName("pad")->Unit(benchmark::kMicrosecond);

// Fast-forward with the budget left out (a clock that stands still): the cost of its
// full eight board frames and the averaging of their sound. It must fit the budget
// of an update (cabinet::ffBudgetNs) with room to spare for the draw; paused, an
// update is only the cabinet's own bookkeeping.
void BM_UpdateFastForward(benchmark::State& state) {
  Rig rig;
  if (!rig.c) return state.SkipWithError("no cabinet");
  rig.c->cf.clock = [] { return int64_t{0}; };
  rig.p.KeyDown(platform::Key::RightShift);
  rig.p.Step(*rig.c);
  std::vector<uint8_t> out(8192);
  const int64_t before = allocations.load();
  int64_t frames = 0;
  for (auto _ : state) {
    rig.p.Step(*rig.c);
    frames += rig.c->cf.frames;
    rig.c->ring->Read(out.data(), out.size());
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
  rig.c->view = view;
  rig.c->dip.Open = editor;
  rig.c->plus = plus;
  rig.c->cf.help = help;
  rig.c->say("ZANDIK+ ON");
  NullTarget target;
  rig.c->Draw(target);  // makes the GPU image
  const int64_t before = allocations.load();
  for (auto _ : state) {
    rig.c->toastT = 100;
    rig.c->Draw(target);
  }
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
