// Interpreter speed over ZEXDOC's instruction mix, one Step at a time as the
// board runs it, with the bus bound at compile time (a final bus class) and
// through the virtual Bus interface. Reports instructions per second
// (items_per_second) and the emulated clock rate (emulated_Hz).
#include <benchmark/benchmark.h>

#include <memory>

#include "cpm.h"

namespace zandik::z80 {
namespace {

constexpr int64_t instructionsPerIteration = 10'000'000;
constexpr int64_t iterations = 20;

template <class BusT>
void ZexdocMix(benchmark::State& state) {
  const std::vector<uint8_t> program = cpm::FindProgram("zexdoc.com", nullptr);
  if (program.empty()) {
    state.SkipWithError("zexdoc.com not found (set ZANDIK_CONFORMANCE)");
    return;
  }
  auto m = std::make_unique<cpm::Machine<BusT>>();
  m->Load(program);
  int64_t instructions = 0;
  uint64_t cycles = 0;
  for (auto _ : state) {
    const int64_t i0 = m->instructions;
    const uint64_t c0 = m->cpu.Cycles;
    m->Run(instructionsPerIteration);
    instructions += m->instructions - i0;
    cycles += m->cpu.Cycles - c0;
    if (m->finished) m->Load(program);
  }
  state.SetItemsProcessed(instructions);
  // Emulated clock: cycles run per second of CPU time (shown as e.g. 2.5G/s).
  state.counters["emulated_Hz"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}

BENCHMARK(ZexdocMix<cpm::FlatBus>)->Name("ZexdocMix/final_bus")->Iterations(iterations)->Unit(benchmark::kMillisecond);
BENCHMARK(ZexdocMix<cpm::VirtualBus>)->Name("ZexdocMix/virtual_bus")->Iterations(iterations)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zandik::z80

BENCHMARK_MAIN();
