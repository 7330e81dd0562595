// The headless runner on the bundled cartridge for an hour of emulated time with a
// random input script, as automation would use it: it must finish, keep its memory
// flat (its peak resident size after an hour is that of a short run of the same
// script), and leave settings and statistics files that are whole and agree with the
// statistics it prints.
//
// ZANDIK_SOAK_UPDATES shortens or lengthens the long run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cabinet/settings.h"

namespace zandik {
namespace {

namespace fs = std::filesystem;

constexpr int64_t oneHour = 216000;
constexpr int64_t shortRun = 6000;

std::string readText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A player who drops coins, starts games, moves and shoots, and now and then switches
// the view and the statistics mode, resets the machine, works the DIP editor, points,
// clicks and uses a gamepad. Never Escape, and never a gamepad's Select with Start:
// those end the run.
std::string randomScript(int64_t updates, uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::ostringstream s;
  const char* stick = nullptr;
  int64_t editorUntil = -1;
  for (int64_t u = 1; u < updates; ++u) {
    if (u < editorUntil) {
      static const char* nav[] = {"left", "right", "up", "down", "enter", "space"};
      if (chance(0.2)) s << u << " key " << nav[pick(0, 5)] << "\n";
      continue;
    }
    if (u == editorUntil) {
      s << u << " key tab\n";
      continue;
    }
    if (chance(1.0 / 1200)) s << u << " key 5\n";
    if (chance(1.0 / 400)) s << u << " down 1\n" << u + 3 << " up 1\n";
    if (u % 15 == 0) {
      if (stick != nullptr) s << u << " up " << stick << "\n";
      static const char* sticks[] = {"up", "down", nullptr};
      stick = sticks[pick(0, 2)];
      if (stick != nullptr) s << u << " down " << stick << "\n";
    }
    if (chance(1.0 / 6)) s << u << " key z\n";
    if (chance(1.0 / 500)) s << u << " pad " << (chance(0.5) ? "a" : "dup") << "\n";
    if (chance(1.0 / 6000)) s << u << " key l\n";
    if (chance(1.0 / 6000)) s << u << " key p\n";
    if (chance(1.0 / 20000)) s << u << " key f3\n";
    if (chance(1.0 / 300)) s << u << " pointer " << pick(0, 397) << " " << pick(0, 223) << "\n";
    if (chance(1.0 / 3000)) s << u << " click\n";
    if (chance(1.0 / 8000)) {
      s << u << " key tab\n";
      editorUntil = u + pick(10, 200);
      if (stick != nullptr) s << u << " up " << stick << "\n";
      stick = nullptr;
    }
  }
  return s.str();
}

struct RunResult {
  int status = -1;
  long maxRSSKiB = 0;
  std::map<std::string, int64_t> printed;
};

// Runs the runner in its own process and reads what it printed and its peak memory.
RunResult runRunner(const fs::path& work, const std::string& name, int64_t updates) {
  const fs::path out = work / (name + ".out"), err = work / (name + ".err"), config = work / name;
  fs::create_directories(config);
  const std::string n = std::to_string(updates);
  const std::string exe = ZANDIK_RUNNER, zip = std::string(ZANDIK_BINARY_DIR) + "/cartridge/zandik.zip";
  const std::string script = (work / "script").string(), cfg = config.string();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(err.c_str(), "w", stderr) == nullptr) {
      ::_exit(126);
    }
    const char* argv[] = {exe.c_str(), "--updates", n.c_str(), "--size", "398x224", "--script",
                          script.c_str(), "--config", cfg.c_str(), zip.c_str(), nullptr};
    ::execv(exe.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  RunResult r;
  int status = 0;
  rusage ru{};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.maxRSSKiB = ru.ru_maxrss;
  std::istringstream lines(readText(out));
  std::string key;
  int64_t value = 0;
  while (lines >> key >> value) r.printed[key] = value;
  return r;
}

TEST(RunnerSoak, AnHourOfRandomInputWithFlatMemoryAndWholeFiles) {
  const char* env = std::getenv("ZANDIK_SOAK_UPDATES");
  const int64_t updates = env != nullptr && *env != '\0' ? std::strtoll(env, nullptr, 10) : oneHour;
  std::string tmpl = (fs::temp_directory_path() / "zandik-runner-soak-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path work = tmpl;
  std::ofstream(work / "script") << randomScript(updates, 7);

  const RunResult small = runRunner(work, "short", std::min(shortRun, updates));
  const RunResult full = runRunner(work, "long", updates);
  for (const RunResult* r : {&small, &full}) {
    ASSERT_EQ(r->status, 0) << readText(work / (r == &small ? "short.err" : "long.err"));
    EXPECT_EQ(r->printed.at("quit"), 0);
  }
  EXPECT_EQ(full.printed.at("updates"), updates);
  std::printf("runner soak: %lld updates, %lld games, %lld arrows, %lld wolves; peak memory %ld KiB (short run %ld KiB)\n",
              static_cast<long long>(updates), static_cast<long long>(full.printed.at("life_games")),
              static_cast<long long>(full.printed.at("life_arrows")),
              static_cast<long long>(full.printed.at("life_wolves")), full.maxRSSKiB, small.maxRSSKiB);
  // Anything kept per update would be tens of megabytes after an hour.
  EXPECT_LE(full.maxRSSKiB, small.maxRSSKiB + 4096);
  EXPECT_GT(full.printed.at("life_games"), 0) << "the random player never got a game going";

  const auto stats = nlohmann::ordered_json::parse(readText(work / "long" / "zandik" / "stats.json"), nullptr, false);
  ASSERT_TRUE(stats.is_object()) << readText(work / "long" / "zandik" / "stats.json");
  EXPECT_EQ(stats.value("Games", -1), full.printed.at("life_games"));
  EXPECT_EQ(stats.value("Arrows", -1), full.printed.at("life_arrows"));
  EXPECT_EQ(stats.value("Wolves", -1), full.printed.at("life_wolves"));
  EXPECT_EQ(stats.value("BestScore", -1), full.printed.at("life_best_score"));
  EXPECT_EQ(stats.value("BestAcc", -1), full.printed.at("life_best_acc"));
  const std::string settingsText = readText(work / "long" / "zandik" / "settings.json");
  EXPECT_EQ(cabinet::encodeSettings(cabinet::decodeSettings(settingsText)), settingsText);

  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
}  // namespace zandik
