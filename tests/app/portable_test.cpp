/*
 * Tests ChooseConfig, which takes the executable's path and the user's configuration directory and
 * decides where settings are saved. When a portable.txt entry sits beside the executable and can
 * be used, Dir becomes the game's data folder and data/zandik is created. Otherwise Dir falls back
 * to the configuration directory, and when the marker could not be honoured a Toast and a Problem
 * line say why. The fixture builds a scratch root holding game and user folders for each test, and
 * TearDown gives the marker back its permissions first so the whole tree can be removed.
 */
#include "portable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/bad_disk.h"
#include "../support/portable.h"

namespace zandik::app {
namespace {

namespace fs = std::filesystem;

class Portable : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::MakeScratchDir("zandik-portable-");
    ASSERT_FALSE(root.empty());
    game = root / "game";
    user = root / "user";
    fs::create_directories(game);
    exe = game / "zandik";
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overloads keep teardown from throwing when the marker is missing or is a
    // folder.
    fs::permissions(game / portableMarker, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::vector<fs::path> entries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
  }

  fs::path root, game, user, exe;
};

// Without the marker nothing changes and nothing is created; without an executable path the marker
// cannot be found, so the mode stays off even when the file exists.
TEST_F(Portable, OffWithoutTheFileOrAnExecutable) {
  ConfigChoice c = ChooseConfig(exe, user);
  EXPECT_EQ(c.Dir, user);
  EXPECT_FALSE(c.Portable);
  EXPECT_EQ(c.Problem, "");
  EXPECT_EQ(c.Toast, "");
  EXPECT_FALSE(fs::exists(game / portableFolder)) << "nothing is made when the mode is off";

  write(game / portableMarker, "");
  c = ChooseConfig(std::nullopt, user);
  EXPECT_EQ(c.Dir, user);
  EXPECT_FALSE(c.Portable);
  c = ChooseConfig(exe, std::nullopt);
  // With the marker present, an absent configuration directory does not matter.
  EXPECT_TRUE(c.Portable) << "no configuration directory is needed in portable mode";
}

TEST_F(Portable, AnyFileOfThatNameTurnsItOnAndNothingThereIsLost) {
  // An earlier session's files in the data folder stay as they are.
  fs::create_directories(game / "data" / "zandik" / "states");
  write(game / "data" / "zandik" / "settings.json", "{\"View\": 1}");
  write(game / "data" / "zandik" / "states" / "slot0.state", "x");
  // Only the marker's presence counts: empty text, ordinary text and bytes that are not text all
  // switch the mode on.
  for (const char* text : {"", "portable\n", "\xff\xfe not text"}) {
    write(game / portableMarker, text);
    const ConfigChoice c = ChooseConfig(exe, user);
    EXPECT_EQ(c.Dir, game / "data");
    EXPECT_TRUE(c.Portable);
    EXPECT_EQ(c.Problem, "");
    EXPECT_EQ(c.Toast, "");
  }
  EXPECT_EQ(testing::ReadAll(game / "data" / "zandik" / "settings.json"), "{\"View\": 1}");
  EXPECT_EQ(testing::ReadAll(game / "data" / "zandik" / "states" / "slot0.state"), "x");
  auto names = entries(game / "data" / "zandik");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<fs::path>{"settings.json", "states"})) << "the write check leaves nothing behind";
  // Portable mode never touches the user's directory, not even to create it.
  EXPECT_FALSE(fs::exists(user)) << "the configuration directory is left alone";
}

// Dir is the data folder while the files live in data/zandik, which starts out empty.
TEST_F(Portable, FreshDataFolderIsMade) {
  write(game / portableMarker, "");
  const ConfigChoice c = ChooseConfig(exe, user);
  EXPECT_TRUE(c.Portable);
  EXPECT_TRUE(fs::is_directory(game / "data" / "zandik"));
  EXPECT_TRUE(entries(game / "data" / "zandik").empty());
}

// The marker is never read, so one its owner cannot open still turns the mode on.
TEST_F(Portable, UnreadableFileCountsAsWell) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file that its owner cannot read";
#else
  write(game / portableMarker, "x");
  fs::permissions(game / portableMarker, fs::perms::none);
  const ConfigChoice c = ChooseConfig(exe, user);
  EXPECT_TRUE(c.Portable);
  EXPECT_EQ(c.Dir, game / "data");
#endif
}

TEST_F(Portable, WhatCannotBeHonouredFallsBackAndSaysWhy) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& game);
    const char* toast;
    const char* says;
  } cases[] = {
      {"a folder named portable.txt", [](const fs::path& g) { fs::create_directories(g / portableMarker); },
       "PORTABLE.TXT IS NOT A FILE", "is not a file"},
      {"a file where the data folder belongs",
       [](const fs::path& g) {
         write(g / portableMarker, "");
         write(g / "data", "mine");
       },
       "PORTABLE FOLDER NOT WRITABLE", "portable mode is off"},
      {"a file where its zandik folder belongs",
       [](const fs::path& g) {
         write(g / portableMarker, "");
         fs::create_directories(g / "data");
         write(g / "data" / "zandik", "mine");
       },
       "PORTABLE FOLDER NOT WRITABLE", "portable mode is off"},
  };
  // The game folder is rebuilt for each case so one arrangement cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(game, ec);
    fs::create_directories(game);
    c.arrange(game);
    const ConfigChoice got = ChooseConfig(exe, user);
    EXPECT_FALSE(got.Portable);
    EXPECT_EQ(got.Dir, user);
    EXPECT_EQ(got.Toast, c.toast);
    EXPECT_NE(got.Problem.find(c.says), std::string::npos) << got.Problem;
    // Every fallback Problem names the user's zandik folder, where the files will go instead.
    EXPECT_NE(got.Problem.find((user / "zandik").string()), std::string::npos)
        << "the line names where the files go instead: " << got.Problem;
  }
  // Checked after the loop, on the last case's blocking file.
  EXPECT_EQ(testing::ReadAll(game / "data" / "zandik"), "mine") << "a file in the way is never replaced";
}

using PortableDisk = testing::DiskTest;

TEST_F(PortableDisk, ReadOnlyMediumFallsBack) {
  // Builds a 1 MiB (1 << 20 byte) RAM disk with a marker and settings, then remounts it read-only;
  // the lambda returns an empty string to pass or a text naming the failed check.
  expectPass(testing::OnRamDisk(dir, 1 << 20, [](const fs::path& d) -> std::string {
    std::ofstream(d / portableMarker) << "";
    fs::create_directories(d / "data" / "zandik");
    std::ofstream(d / "data" / "zandik" / "settings.json") << "{}";
    if (std::string err = testing::RemountReadOnly(d); !err.empty()) return err;
    const ConfigChoice c = ChooseConfig(d / "zandik", fs::path("/nonexistent/config"));
    if (c.Portable) return "portable mode on a read-only medium";
    if (c.Dir != fs::path("/nonexistent/config")) return "not the configuration directory: " + c.Dir->string();
    if (c.Toast != "PORTABLE FOLDER NOT WRITABLE") return "toast: " + c.Toast;
    if (c.Problem.find("/nonexistent/config/zandik") == std::string::npos) return "problem: " + c.Problem;
    // The failed write check must leave the existing settings file unchanged.
    if (testing::ReadAll(d / "data" / "zandik" / "settings.json") != "{}") return "the settings changed";
    return {};
  }));
}

}  // namespace
}  // namespace zandik::app
