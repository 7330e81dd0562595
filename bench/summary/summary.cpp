// Reads the JSON files that the benchmark programs wrote (one per program, named after
// it) and prints one table: each figure that has a goal, its median over the repeated
// runs, the goal, and whether it holds. Times and rates are per second of CPU time,
// which a machine shared with other work disturbs far less than wall-clock time.
//
//   bench-summary <folder with bench_*.json>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

// Report: a figure shown beside the others, without a goal of its own.
enum class Want { AtLeast, AtMost, Report };

struct Goal {
  const char* figure;
  const char* program;    // JSON file name without .json
  const char* benchmark;  // run_name in the JSON
  const char* field;      // a counter, or "cpu_time" (then in the benchmark's time unit)
  double scale;           // multiplies the field into the unit shown
  const char* unit;
  Want want;
  double goal;
};

constexpr Goal goals[] = {
    {"Board frame, cartridge in play", "bench_board", "BM_RunFrameCartridge", "frames/s", 1,
     "frames/s", Want::AtLeast, 45000},
    {"Board frame, busy test programs", "bench_board", "BM_RunFrameBusy", "frames/s", 1,
     "frames/s", Want::AtLeast, 10000},
    {"Z80 Step, ZEXDOC instruction mix", "bench_z80", "ZexdocMix/final_bus", "items_per_second",
     1e-6, "M instr/s", Want::AtLeast, 400},
    {"Cabinet update, cartridge", "bench_cabinet", "BM_Update/pad:0", "cpu_time", 1, "us",
     Want::AtMost, 80},
    {"Cabinet draw, landscape view", "bench_cabinet", "BM_DrawLandscape", "cpu_time", 1, "us",
     Want::AtMost, 60},
    {"Verify one hour (218,182 frames)", "bench_verify", "BM_VerifyHour", "cpu_time", 1e-6, "s",
     Want::AtMost, 5},
    {"Cabinet update, run-ahead 1", "bench_cabinet", "BM_UpdateRunAhead/ahead:1", "cpu_time", 1, "us",
     Want::Report, 0},
    {"Cabinet update, run-ahead 2", "bench_cabinet", "BM_UpdateRunAhead/ahead:2", "cpu_time", 1, "us",
     Want::AtMost, 200},
    {"Cabinet update, run-ahead 3", "bench_cabinet", "BM_UpdateRunAhead/ahead:3", "cpu_time", 1, "us",
     Want::Report, 0},
    {"Cabinet update, run-ahead 4", "bench_cabinet", "BM_UpdateRunAhead/ahead:4", "cpu_time", 1, "us",
     Want::Report, 0},
    {"Run-ahead snapshot and restore", "bench_state", "BM_RunAheadSnapshot", "cpu_time", 1, "us", Want::AtMost, 5},
};

// The median aggregate of a benchmark, or its first run when it was not repeated. A
// fixed iteration count shows in the run name ("name/iterations:20").
const nlohmann::json* find(const nlohmann::json& doc, const std::string& name) {
  const auto list = doc.find("benchmarks");
  if (list == doc.end() || !list->is_array()) return nullptr;
  const nlohmann::json* single = nullptr;
  for (const auto& b : *list) {
    const std::string run = b.value("run_name", "");
    if (run != name && run.rfind(name + "/iterations:", 0) != 0) continue;
    if (b.value("aggregate_name", "") == "median") return &b;
    if (b.value("run_type", "") == "iteration" && !single) single = &b;
  }
  return single;
}

// The benchmark library writes a counter that came out as 0/0 (the spread of a
// counter that is always 0) as a bare NaN, which JSON has no word for: read as null.
nlohmann::json load(const std::string& path) {
  std::ifstream f(path);
  if (!f) return {};
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (const std::string word : {"-NaN", "NaN", "-Infinity", "Infinity", "-nan", "nan", "-inf", "inf"}) {
    const std::string from = ": " + word, to = ": null";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      const char after = at + from.size() < text.size() ? text[at + from.size()] : ',';
      if (after == ',' || after == '\n' || after == '\r' || after == ' ' || after == '}') {
        text.replace(at, from.size(), to);
        at += to.size();
      } else {
        at += from.size();
      }
    }
  }
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  return doc.is_discarded() ? nlohmann::json() : doc;
}

double toMicroseconds(double t, const std::string& unit) {
  if (unit == "ns") return t / 1e3;
  if (unit == "ms") return t * 1e3;
  if (unit == "s") return t * 1e6;
  return t;
}

std::string firstLine(const char* path, const char* key) {
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (key[0] == 0) return line;
    if (line.rfind(key, 0) == 0) {
      const auto colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-summary <folder with the benchmarks' JSON files>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::printf("\nSummary: median of the repeated runs, CPU time\n");
  std::printf("Machine: %s, %u cores; load average %s\n", firstLine("/proc/cpuinfo", "model name").c_str(),
              std::thread::hardware_concurrency(), firstLine("/proc/loadavg", "").c_str());
  std::printf("%-36s %16s %18s  %s\n", "Figure", "Measured", "Goal", "Holds");
  for (const Goal& g : goals) {
    std::string measured = "not run", holds = "-";
    const nlohmann::json doc = load(dir + "/" + g.program + ".json");
    if (const nlohmann::json* b = find(doc, g.benchmark)) {
      if (b->contains(g.field) && (*b)[g.field].is_number()) {
        double v = (*b)[g.field].get<double>() * g.scale;
        if (std::string(g.field) == "cpu_time") v = toMicroseconds(v, b->value("time_unit", "ns"));
        char s[32];
        std::snprintf(s, sizeof s, "%.1f %s", v, g.unit);
        measured = s;
        const bool ok = g.want == Want::AtLeast ? v >= g.goal : v <= g.goal;
        holds = g.want == Want::Report ? "-" : ok ? "yes" : "NO";
      }
    }
    char goal[40];
    if (g.want == Want::Report) {
      std::snprintf(goal, sizeof goal, "-");
    } else {
      std::snprintf(goal, sizeof goal, "%s %.0f %s", g.want == Want::AtLeast ? ">=" : "<=", g.goal, g.unit);
    }
    std::printf("%-36s %16s %18s  %s\n", g.figure, measured.c_str(), goal, holds.c_str());
  }
  // A figure that misses its goal is reported, not fatal: the figures depend on the
  // machine and on what else it runs.
  return 0;
}
