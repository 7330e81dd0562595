// The statistics file on a disk that fails: a read-only or full file system, a file
// size limit, a folder where the file should be, a process killed in the middle of a
// save. The old file must survive whole, Save must report the failure and keep Dirty
// so that the next save tries again, and a later save on a healthy disk must succeed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "../support/bad_disk.h"
#include "stats/stats.h"

namespace zandik::stats {
namespace {

namespace fs = std::filesystem;
using zandik::testing::DiskResult;
using zandik::testing::ReadAll;

const Counts oldCounts{3, 120, 80, 5400, 666};
const Counts newCounts{4, 1234567, 765432, 99990, 1000};

// Everything in dir but the named files.
std::string strays(const fs::path& dir, const std::set<std::string>& expected) {
  std::string out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!expected.count(e.path().filename().string())) out += e.path().filename().string() + " ";
  }
  return out;
}

using SaveFailure = zandik::testing::DiskTest;

// Saves the old counts, breaks the disk, tries the new ones; the old file must stay.
std::string failedSaveKeepsOld(const fs::path& disk, const std::function<std::string()>& breakDisk,
                               const std::set<std::string>& files) {
  const std::string path = (disk / "stats.json").string();
  Tracker t;
  t.Life = oldCounts;
  if (std::string err = t.Save(path); !err.empty()) return "first save: " + err;
  if (std::string err = breakDisk(); !err.empty()) return err;
  t.Life = newCounts;
  t.Dirty = true;
  if (t.Save(path).empty()) return "save on the broken disk reported success";
  if (!t.Dirty) return "a failed save cleared Dirty";
  if (ReadAll(path) != Encode(oldCounts)) return "old file changed to: " + ReadAll(path);
  if (std::string s = strays(disk, files); !s.empty()) return "left behind: " + s;
  return {};
}

TEST_F(SaveFailure, ReadOnlyFileSystemKeepsTheOldFile) {
  expectPass(zandik::testing::OnRamDisk(dir, 64 << 10, [](const fs::path& disk) {
    return failedSaveKeepsOld(disk, [&] { return zandik::testing::RemountReadOnly(disk); }, {"stats.json"});
  }));
}

TEST_F(SaveFailure, FullFileSystemKeepsTheOldFileAndTheNextSaveSucceeds) {
  expectPass(zandik::testing::OnRamDisk(dir, 64 << 10, [](const fs::path& disk) -> std::string {
    std::string failure = failedSaveKeepsOld(
        disk, [&] { zandik::testing::FillDisk(disk); return std::string(); }, {"stats.json", "filler"});
    if (!failure.empty()) return failure;
    // Room again: the save that the cabinet retries ten seconds later goes through.
    fs::remove(disk / "filler");
    Tracker t;
    t.Life = newCounts;
    t.Dirty = true;
    if (std::string err = t.Save((disk / "stats.json").string()); !err.empty()) return "retry: " + err;
    if (t.Dirty) return "a successful save left Dirty set";
    if (ReadAll(disk / "stats.json") != Encode(newCounts)) return "retry wrote something else";
    return {};
  }));
}

TEST_F(SaveFailure, FileSizeLimitKeepsTheOldFile) {
  // The same as a full disk for any user: writes beyond a few bytes fail.
  expectPass(zandik::testing::InChild([&] {
    return failedSaveKeepsOld(dir, [] { return zandik::testing::LimitFileSize(8); }, {"stats.json"});
  }));
}

TEST_F(SaveFailure, SomethingElseWhereTheFileOrItsFolderShouldBe) {
  // A folder with contents where the file should be, and a file where its folder should be.
  fs::create_directories(dir / "stats.json" / "keep");
  std::ofstream(dir / "file") << "not a folder";
  for (const fs::path& path : {dir / "stats.json", dir / "file" / "stats.json"}) {
    SCOPED_TRACE(path.string());
    Tracker t;
    t.Life = newCounts;
    t.Dirty = true;
    EXPECT_NE(t.Save(path.string()), "");
    EXPECT_TRUE(t.Dirty);
  }
  EXPECT_TRUE(fs::is_directory(dir / "stats.json" / "keep"));
  EXPECT_EQ(ReadAll(dir / "file"), "not a folder");
  EXPECT_EQ(strays(dir, {"stats.json", "file"}), "");
}

TEST_F(SaveFailure, ReadOnlyFolderKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows folders have no write permission bit; tests/windows makes the write fail with a "
                  "file held open instead";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions; the read-only file system case covers it";
  EXPECT_EQ(failedSaveKeepsOld(dir, [&] {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    return std::string();
  }, {"stats.json"}), "");
  fs::permissions(dir, fs::perms::owner_all);
#endif
}

TEST_F(SaveFailure, KilledMidSaveLeavesTheOldOrTheNewFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows to kill a save midway";
#else
  const fs::path path = dir / "stats.json";
  const std::string oldText = Encode(oldCounts), newText = Encode(newCounts);
  ASSERT_NE(oldText.size(), newText.size());
  {
    Tracker t;
    t.Life = oldCounts;
    ASSERT_EQ(t.Save(path.string()), "");
  }
  std::mt19937 rng(1234);
  std::uniform_int_distribution<long> delay(100, 20000);
  for (int round = 0; round < 25; ++round) {
    zandik::testing::KillDuring([&](long i) {
      Tracker t;
      t.Life = i % 2 ? oldCounts : newCounts;
      t.Save(path.string());
    }, delay(rng));
    const std::string text = ReadAll(path);
    ASSERT_TRUE(text == oldText || text == newText) << "round " << round << " left: " << text;
    Tracker back;
    back.Load(path.string());
    EXPECT_TRUE(back.Life == oldCounts || back.Life == newCounts);
  }
  // A killed save may leave its temporary file; the real file is never one of them.
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_TRUE(e.path() == path || e.path().filename().string().rfind("stats.json.tmp", 0) == 0) << e.path();
  }
#endif
}

}  // namespace
}  // namespace zandik::stats
