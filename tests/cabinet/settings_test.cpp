/*
 * Tests the settings file in its parts: the exact text encodeSettings writes, how decodeSettings
 * treats broken or odd input, where configFile and userConfigDir point, and a disk round trip.
 * writeSettings stores the encoded text and loadSettings decodes it, giving default settings when
 * the file is missing. An empty or absent configuration folder gives an empty path, and writing or
 * loading that path does nothing.
 */
#include "cabinet/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zandik::cabinet {
namespace {
namespace fs = std::filesystem;

// Default settings are View 0 and Plus true, as the first expected text shows; an unset DSW bank
// is written as null.
TEST(Settings, ExactFileText) {
  settings s;
  s.DSW0 = 255;
  s.DSW1 = 123;
  EXPECT_EQ(encodeSettings(s), "{\n \"View\": 0,\n \"Plus\": true,\n \"DSW0\": 255,\n \"DSW1\": 123\n}");
  s.View = 1;
  s.Plus = false;
  s.DSW1.reset();
  EXPECT_EQ(encodeSettings(s), "{\n \"View\": 1,\n \"Plus\": false,\n \"DSW0\": 255,\n \"DSW1\": null\n}");
}

TEST(Settings, LenientDecoding) {
  using O = std::optional<int64_t>;
  struct Case {
    const char* text;
    settings want;
  };
  // Key names match in any letter case, and a bad field is dropped on its own: View 1.5 leaves
  // View 0 while Plus false still lands. DSW values 300 and -1 are kept, so only View is
  // range-checked, but an integer too large for int64 is dropped.
  const Case cases[] = {
      {"", {}},
      {"{\"View\": 1, \"Plus\": fal", {}},  // cut off
      {"not json", {}},
      {"[1, 2]", {}},
      {"{\"View\": 5}", {}},  // out of range
      {"{\"View\": -1}", {}},
      {"{\"view\": 1, \"plus\": false}", {1, false, O{}, O{}}},
      {"{\"VIEW\": 1, \"dSw0\": 7}", {1, true, O{7}, O{}}},
      {"{\"DSW0\": \"255\", \"DSW1\": 4}", {0, true, O{}, O{4}}},
      {"{\"DSW0\": 1, \"DSW1\": null}", {0, true, O{1}, O{}}},
      {"{\"View\": true, \"Plus\": 1, \"DSW0\": 2.5}", {}},
      {"{\"View\": 1.5, \"Plus\": false}", {0, false, O{}, O{}}},
      {"{\"View\": null, \"Plus\": null}", {}},
      {"{\"DSW0\": 300, \"DSW1\": -1, \"Other\": {}}", {0, true, O{300}, O{-1}}},
      {"{\"View\": 1, \"View\": 0}", {}},  // the last of a repeated key wins
      {"{\"DSW0\": 99999999999999999999}", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeSettings(c.text), c.want) << c.text;
}

TEST(Settings, ConfigFilePaths) {
  EXPECT_EQ(configFile(std::nullopt, "settings.json"), fs::path());
  EXPECT_EQ(configFile(fs::path(), "settings.json"), fs::path());
  EXPECT_EQ(configFile(fs::path("/c"), "stats.json"), fs::path("/c/zandik/stats.json"));
}

TEST(Settings, UserConfigDirFollowsXdgWhenAbsolute) {
#if defined(__linux__)
  const char* oldX = std::getenv("XDG_CONFIG_HOME");
  const char* oldH = std::getenv("HOME");
  // Copied at once, because setenv may overwrite the strings getenv returned, and both variables
  // are restored so later tests see the process environment unchanged.
  std::string savedX = oldX ? oldX : "", savedH = oldH ? oldH : "";
  setenv("HOME", "/home/u", 1);
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(userConfigDir(), fs::path("/x/cfg"));
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(userConfigDir(), fs::path("/home/u/.config"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(userConfigDir(), fs::path("/home/u/.config"));
  unsetenv("HOME");
  EXPECT_EQ(userConfigDir(), std::nullopt);
  if (oldX) setenv("XDG_CONFIG_HOME", savedX.c_str(), 1);
  if (oldH) setenv("HOME", savedH.c_str(), 1);
#else
  GTEST_SKIP() << "Linux rules only";
#endif
}

TEST(Settings, WriteThenLoadRoundTrip) {
  // Cleared first so a file left by an earlier run cannot break the no-file check.
  const fs::path dir = fs::path(::testing::TempDir()) / "zandik-settings-test";
  fs::remove_all(dir);
  const fs::path file = configFile(dir, "settings.json");
  EXPECT_EQ(loadSettings(file), settings{});  // no file yet
  settings s{1, false, 44, 255};
  writeSettings(file, s);  // makes the folders
  EXPECT_EQ(loadSettings(file), s);
  std::stringstream text;
  {
    std::ifstream in(file);  // closed before the folder goes: Windows keeps an open file
    text << in.rdbuf();
  }
  EXPECT_EQ(text.str(), encodeSettings(s));
#ifndef _WIN32  // Windows files have no mode bits
  // Expected mode 0644: the owner reads and writes, everyone else only reads.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
  writeSettings(fs::path(), s);  // no configuration folder: nothing, no crash
  EXPECT_EQ(loadSettings(fs::path()), settings{});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zandik::cabinet
