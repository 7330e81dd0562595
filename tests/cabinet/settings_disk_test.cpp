// The settings file on a disk that fails: writes are silently ignored, but the old file
// must survive whole, so the next start still reads the last good settings; a process
// killed in the middle of a write leaves the old or the new file, never a mixture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../support/bad_disk.h"
#include "cabinet/cabinet.h"
#include "cabinet/settings.h"
#include "platform/fake.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;
using zandik::testing::ReadAll;

const settings oldSettings{1, false, 0x12, 0x34};
const settings newSettings{0, true, 255, 123};

using SettingsDisk = zandik::testing::DiskTest;

// Writes the old settings, breaks the disk, writes the new ones: the old file must stay.
std::string failedWriteKeepsOld(const fs::path& configDir, void (*breakDisk)(const fs::path&)) {
  const fs::path file = configFile(configDir, "settings.json");
  writeSettings(file, oldSettings);
  if (loadSettings(file) != oldSettings) return "the first write did not land";
  breakDisk(configDir);
  writeSettings(file, newSettings);
  if (ReadAll(file) != encodeSettings(oldSettings)) return "old file changed to: " + ReadAll(file);
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    if (e.path() != file) return "left behind: " + e.path().string();
  }
  return {};
}

TEST_F(SettingsDisk, ReadOnlyFileSystemKeepsTheOldFile) {
  expectPass(zandik::testing::OnRamDisk(dir, 64 << 10, [](const fs::path& disk) {
    return failedWriteKeepsOld(disk, [](const fs::path& d) { (void)zandik::testing::RemountReadOnly(d); });
  }));
}

TEST_F(SettingsDisk, FullFileSystemKeepsTheOldFile) {
  expectPass(zandik::testing::OnRamDisk(dir, 64 << 10, [](const fs::path& disk) {
    return failedWriteKeepsOld(disk, [](const fs::path& d) { zandik::testing::FillDisk(d); });
  }));
}

TEST_F(SettingsDisk, FileSizeLimitKeepsTheOldFile) {
  expectPass(zandik::testing::InChild([&] {
    return failedWriteKeepsOld(dir, [](const fs::path&) { (void)zandik::testing::LimitFileSize(8); });
  }));
}

TEST_F(SettingsDisk, AFileWhereTheFolderShouldBeIsIgnored) {
  std::ofstream(dir / "zandik") << "in the way";
  writeSettings(configFile(dir, "settings.json"), newSettings);
  EXPECT_EQ(ReadAll(dir / "zandik"), "in the way");
  EXPECT_EQ(loadSettings(configFile(dir, "settings.json")), settings{});
}

TEST_F(SettingsDisk, KilledMidWriteLeavesTheOldOrTheNewFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows to kill a write midway";
#else
  const fs::path file = configFile(dir, "settings.json");
  writeSettings(file, oldSettings);
  std::mt19937 rng(99);
  std::uniform_int_distribution<long> delay(100, 20000);
  for (int round = 0; round < 25; ++round) {
    zandik::testing::KillDuring([&](long i) { writeSettings(file, i % 2 ? oldSettings : newSettings); },
                                delay(rng));
    const std::string text = ReadAll(file);
    ASSERT_TRUE(text == encodeSettings(oldSettings) || text == encodeSettings(newSettings))
        << "round " << round << " left: " << text;
  }
#endif
}

// The cabinet itself on a configuration folder that turns read-only: it keeps running,
// its saves fail without a word, the files keep their last good contents, and once the
// disk takes writes again the next periodic save catches up.
TEST_F(SettingsDisk, CabinetRunsOnThroughAReadOnlySpellAndCatchesUp) {
  expectPass(zandik::testing::OnRamDisk(dir, 256 << 10, [](const fs::path& disk) -> std::string {
    platform::FakePlatform p;
    const assets::ROMs roms{};
    auto made = build(p, roms, Options{.Plus = true, .ConfigDir = disk});
    if (!made.Ok()) return "build: " + made.Error().Text;
    Cabinet& c = *made.Value();
    auto step = [&] { return p.Step(c).IsContinue(); };
    auto tap = [&](platform::Key k) {
      p.KeyDown(k);
      const bool ok = step();
      p.KeyUp(k);
      return ok;
    };
    const fs::path settingsFile = disk / "zandik" / "settings.json", statsFile = disk / "zandik" / "stats.json";

    c.machine().Tracker().Life.Games = 1;
    c.machine().Tracker().Dirty = true;
    while (c.frames() < statsSavePeriod - 1) step();
    if (!step() || !tap(platform::Key::L)) return "the loop ended on a healthy disk";
    const std::string goodSettings = ReadAll(settingsFile), goodStats = ReadAll(statsFile);
    if (goodStats != stats::Encode(c.machine().Tracker().Life) || decodeSettings(goodSettings).View != 1) return "first saves missing";

    if (std::string err = zandik::testing::RemountReadOnly(disk); !err.empty()) return err;
    c.machine().Tracker().Life.Games = 2;
    c.machine().Tracker().Dirty = true;
    while (c.frames() < 2 * statsSavePeriod - 1) step();
    if (!step() || !tap(platform::Key::L) || !tap(platform::Key::P)) return "the loop ended on a read-only disk";
    if (!c.machine().Tracker().Dirty) return "a failed statistics save cleared Dirty";
    if (ReadAll(settingsFile) != goodSettings || ReadAll(statsFile) != goodStats) return "a failed save changed a file";

    if (std::string err = zandik::testing::RemountWritable(disk); !err.empty()) return err;
    while (c.frames() < 3 * statsSavePeriod - 1) step();
    if (!step()) return "the loop ended after the disk came back";
    if (c.machine().Tracker().Dirty || ReadAll(statsFile) != stats::Encode(c.machine().Tracker().Life)) return "the next periodic save did not catch up";
    c.Close();
    if (decodeSettings(ReadAll(settingsFile)) != settings{0, false, 0xFF, 0x7B}) return "Close did not save the settings";
    return {};
  }));
}

}  // namespace
}  // namespace zandik::cabinet
