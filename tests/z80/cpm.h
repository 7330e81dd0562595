// A minimal CP/M machine for the instruction exercisers: 64 KiB of RAM, the
// program at 0x0100, BDOS console output (functions 2 and 9) at 0x0005, and
// a warm boot (a jump to 0x0000) ends the run. Shared by the conformance test
// and the benchmark; the bus type is a parameter so either binding can run it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "z80/cpu.h"

namespace zandik::z80::cpm {

// Memory only; the exercisers touch no ports.
struct FlatBus final {
  std::array<uint8_t, 65536> mem{};
  uint8_t In(uint16_t) { return 0xFF; }
  void Out(uint16_t, uint8_t) {}
  uint8_t Read(uint16_t a) { return mem[a]; }
  void Write(uint16_t a, uint8_t v) { mem[a] = v; }
};

struct VirtualBus : Bus {
  std::array<uint8_t, 65536> mem{};
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  uint8_t Read(uint16_t a) override { return mem[a]; }
  void Write(uint16_t a, uint8_t v) override { mem[a] = v; }
};

inline constexpr uint16_t tpa = 0x0100;
inline constexpr uint16_t bdosEntry = 0x0005;
// The word at 0x0006 doubles as the top of the program area, which the
// exercisers load into SP.
inline constexpr uint16_t bdosTop = 0xFE00;

// Where an exerciser is looked for: the environment variable ZANDIK_CONFORMANCE
// first (so a user can point at their own copy), then the build's folder.
inline std::vector<std::string> SearchDirs() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("ZANDIK_CONFORMANCE"); env && *env) dirs.emplace_back(env);
#ifdef ZANDIK_CONFORMANCE_DIR
  dirs.emplace_back(ZANDIK_CONFORMANCE_DIR);
#endif
  return dirs;
}

// The program bytes of `name` from the first search folder holding it; empty
// when none does.
inline std::vector<uint8_t> FindProgram(const std::string& name, std::string* where) {
  for (const std::string& dir : SearchDirs()) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    if (!f) continue;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;
    if (where) *where = dir + "/" + name;
    return bytes;
  }
  return {};
}

template <class BusT>
struct Machine {
  BusT bus;
  Core<BusT> cpu;
  std::string output;
  int64_t instructions = 0;
  bool finished = false;

  // False when the program does not fit between 0x0100 and the top of the
  // program area.
  bool Load(const std::vector<uint8_t>& program) {
    if (program.size() > size_t(bdosTop - tpa)) return false;
    bus.mem.fill(0);
    for (size_t i = 0; i < program.size(); ++i) bus.mem[tpa + i] = program[i];
    // The warm boot and the BDOS entry are HALTs, so that a run stops at them;
    // the word after the BDOS entry names the top of the program area.
    bus.mem[0x0000] = 0x76;
    bus.mem[bdosEntry] = 0x76;
    bus.mem[bdosEntry + 1] = uint8_t(bdosTop & 0xFF);
    bus.mem[bdosEntry + 2] = uint8_t(bdosTop >> 8);
    cpu.Bus = &bus;
    cpu.Reset();
    cpu.PC = tpa;
    // A CCP calls the program; a final RET lands on the warm boot.
    cpu.SP = bdosTop;
    cpu.push(0x0000);
    output.clear();
    instructions = 0;
    finished = false;
    return true;
  }

  void bdos() {
    if (cpu.C == 2) {
      output += char(cpu.E);
    } else if (cpu.C == 9) {
      uint16_t a = cpu.DE();
      for (int n = 0; n < 65536 && bus.mem[a] != '$'; ++n) output += char(bus.mem[a++]);
    }
  }

  // Runs about `limit` more instructions (never more) through Run; stops early
  // at the warm boot. A call to BDOS halts at its entry: the call is served and
  // returns as a RET would, and `onOutput` is called with the output's length.
  template <class F>
  void Run(int64_t limit, F&& onOutput) {
    const int64_t end = instructions + limit;
    // No instruction is shorter than four cycles.
    for (int64_t left = limit; left > 0 && !finished; left = end - instructions) {
      instructions += cpu.Run(cpu.Cycles + 4 * uint64_t(left));
      if (!cpu.Halted) continue;
      if (cpu.PC == 0) {
        finished = true;
      } else if (cpu.PC == bdosEntry) {
        bdos();
        cpu.Halted = false;
        cpu.PC = cpu.pop();
        onOutput(output.size());
      } else {
        return;  // a HALT of the program's own would never end
      }
    }
  }
  void Run(int64_t limit) {
    Run(limit, [](size_t) {});
  }
};

}  // namespace zandik::z80::cpm

// The run over the flat bus is compiled once (cpm.cpp) for the exercisers, the
// benchmark and the instruction counts.
extern template int64_t zandik::z80::Core<zandik::z80::cpm::FlatBus>::Run<zandik::z80::cpm::FlatBus>(uint64_t);
