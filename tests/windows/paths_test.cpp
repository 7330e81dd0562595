// The Windows paths: the configuration folder under %AppData%, the home folder from
// %USERPROFILE%, letters outside every ANSI code page in each path the program takes or
// makes, and the atomic replacement of a file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cabinet/roms.h"
#include "cabinet/settings.h"
#include "entry.h"
#include "persist/persist.h"
#include "persist/utf8path.h"
#include "platform/fake.h"
#include "romzip.h"

namespace zandik {
namespace {

namespace fs = std::filesystem;

// Greek, Cyrillic, CJK and a letter beyond the 16-bit plane: no code page holds them all.
const std::string kOdd = "Zandik \xCE\xB4\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE \xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0 "
                         "\xE8\xA8\xAD\xE5\xAE\x9A \xF0\x9F\x8E\xAE";

std::wstring wide(const std::string& utf8) { return persist::PathFromUtf8(utf8).wstring(); }

class WindowsPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / persist::PathFromUtf8(
        kOdd + " " + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    saveEnv(L"APPDATA", appData_);
    saveEnv(L"USERPROFILE", profile_);
  }
  void TearDown() override {
    restoreEnv(L"APPDATA", appData_);
    restoreEnv(L"USERPROFILE", profile_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void saveEnv(const wchar_t* name, std::optional<std::wstring>& slot) {
    if (const wchar_t* v = _wgetenv(name)) slot = v;
  }
  static void restoreEnv(const wchar_t* name, const std::optional<std::wstring>& slot) {
    _wputenv_s(name, slot ? slot->c_str() : L"");
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path root_;
  std::optional<std::wstring> appData_, profile_;
};

TEST_F(WindowsPaths, Utf8TextAndWidePathsConvertBothWays) {
  const fs::path p = persist::PathFromUtf8(kOdd);
  EXPECT_EQ(p.wstring(), L"Zandik \u03b4\u03bf\u03ba\u03b9\u03bc\u03ae \u0438\u0433\u0440\u0430 \u8a2d\u5b9a \U0001F3AE");
  EXPECT_EQ(persist::Utf8FromPath(p), kOdd);
}

TEST_F(WindowsPaths, ConfigurationUnderAppDataAndHomeFromUserProfile) {
  const fs::path appData = root_ / "Roaming";
  const fs::path home = root_ / "home";
  ASSERT_EQ(_wputenv_s(L"APPDATA", appData.c_str()), 0);
  ASSERT_EQ(_wputenv_s(L"USERPROFILE", home.c_str()), 0);
  EXPECT_EQ(cabinet::userConfigDir(), appData);
  EXPECT_EQ(cabinet::configFile(cabinet::userConfigDir(), "settings.json"), appData / "zandik" / "settings.json");
  EXPECT_EQ(cabinet::homeDir(), home);

  // A zip in the home folder is found from anywhere else.
  fs::create_directories(home);
  ASSERT_TRUE(testzip::WriteROMSet(persist::Utf8FromPath(home / "zandik.zip")));
  const std::vector<fs::path> found = cabinet::FindROMs(cabinet::searchDirs(std::nullopt, cabinet::homeDir()),
                                                         root_ / "elsewhere");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(fs::equivalent(found[0], home / "zandik.zip"));

  _wputenv_s(L"APPDATA", L"");
  EXPECT_EQ(cabinet::userConfigDir(), std::nullopt);
}

// The whole start: a ROM set named on the command line in a folder with such letters,
// played and quit with Escape; the settings and statistics land under %AppData%.
TEST_F(WindowsPaths, ARomSetInAnOddFolderPlaysAndTheFilesLandUnderAppData) {
  const fs::path roms = root_ / persist::PathFromUtf8("\xD0\xB8\xD0\xB3\xD1\x80\xD1\x8B \xE9\x81\x8A\xE6\x88\xB2");
  const fs::path appData = root_ / persist::PathFromUtf8("\xCE\xA7\xCF\x81\xCE\xAE\xCF\x83\xCF\x84\xCE\xB7\xCF\x82");
  fs::create_directories(roms);
  ASSERT_EQ(_wputenv_s(L"APPDATA", appData.c_str()), 0);
  fs::copy_file(fs::path(ZANDIK_BINARY_DIR) / "cartridge" / "zandik.zip", roms / "zandik.zip");
  const std::string zip = persist::Utf8FromPath(roms / "zandik.zip");

  // A coin and a start, so that there are statistics to keep.
  platform::FakePlatform p;
  p.CloseAfter = 600;
  p.BeforeUpdate = [&](int64_t i) {
    if (i == 60) p.KeyDown(platform::Key::Digit5);
    if (i == 66) p.KeyUp(platform::Key::Digit5);
    if (i == 120) p.KeyDown(platform::Key::Digit1);
    if (i == 126) p.KeyUp(platform::Key::Digit1);
    if (i == 300) p.Tap(platform::Key::Escape);
  };
  std::ostringstream log;
  EXPECT_EQ(app::Start(p, app::ParseArgs({zip}), log), 0) << log.str();
  EXPECT_EQ(p.Title(), "Zandik");
  EXPECT_EQ(p.Updates(), 301) << "the game ran until Escape";
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(fs::is_regular_file(appData / "zandik" / "settings.json"));
  EXPECT_TRUE(fs::is_regular_file(appData / "zandik" / "stats.json"));
  EXPECT_NE(slurp(appData / "zandik" / "settings.json").find("\"View\""), std::string::npos);

  // A missing set in such a folder is named by its own letters in the problem window.
  platform::FakePlatform q;
  q.CloseAfter = 5;
  const std::string absent = persist::Utf8FromPath(roms / persist::PathFromUtf8("\xE6\xB2\x92.zip"));
  EXPECT_EQ(app::Start(q, app::ParseArgs({absent}), log), 1);
  ASSERT_FALSE(q.PrintedTexts().empty());
  EXPECT_NE(q.PrintedTexts()[0].text.find("\xE6\xB2\x92.zip"), std::string::npos) << q.PrintedTexts()[0].text;
}

TEST_F(WindowsPaths, FilesAndFoldersWithOddNamesAreMadeReadAndReplaced) {
  const std::string dir = persist::Utf8FromPath(root_ / persist::PathFromUtf8("\xE8\xA8\xAD/\xD0\xB0/\xCE\xB2"));
  ASSERT_EQ(persist::MakeDirs(dir, 0755), "");
  EXPECT_TRUE(fs::is_directory(persist::PathFromUtf8(dir)));
  const std::string file = dir + "/\xF0\x9F\x8E\xAE.json";
  ASSERT_EQ(persist::WriteFileAtomic(file, "a much longer first text", 0644), "");
  ASSERT_EQ(persist::WriteFileAtomic(file, "short", 0644), "");
  std::string got;
  ASSERT_TRUE(persist::ReadFile(file, got));
  EXPECT_EQ(got, "short");
  EXPECT_EQ(std::distance(fs::directory_iterator(persist::PathFromUtf8(dir)), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

// While another program holds the file open without letting it be replaced (a virus
// scanner, an editor), the replacement fails: the old text stays whole and the
// temporary file goes. Once the file is free, the next save goes through.
TEST_F(WindowsPaths, AFailedReplacementKeepsTheOldFile) {
  const std::string file = persist::Utf8FromPath(root_ / "stats.json");
  ASSERT_EQ(persist::WriteFileAtomic(file, "old", 0644), "");
  HANDLE held = ::CreateFileW(wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string err = persist::WriteFileAtomic(file, "new", 0644);
  ::CloseHandle(held);
  EXPECT_NE(err, "");
  EXPECT_NE(err.find("stats.json"), std::string::npos) << err;
  std::string got;
  ASSERT_TRUE(persist::ReadFile(file, got));
  EXPECT_EQ(got, "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);

  ASSERT_EQ(persist::WriteFileAtomic(file, "new", 0644), "");
  ASSERT_TRUE(persist::ReadFile(file, got));
  EXPECT_EQ(got, "new");
}

TEST_F(WindowsPaths, AMissingFolderIsAnErrorAndMakesNothing) {
  const std::string file = persist::Utf8FromPath(root_ / "no" / "such" / "a.json");
  EXPECT_NE(persist::WriteFileAtomic(file, "x", 0644), "");
  EXPECT_FALSE(fs::exists(root_ / "no"));
}

}  // namespace
}  // namespace zandik
