#include "cabinet/roms.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../assets/zip_writer.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

const Paths twoZips{"/games/zandik.zip", "/games/zandiks.zip"};

Error missing(std::vector<std::string> names) { return assets::Missing(std::move(names)); }

TEST(RomProblemTest, NothingFound) {
  EXPECT_EQ(romProblem(missing({"1.4a"}), {}),
            "ROM set not found.\n\nPut zandik.zip next to\nzandik.exe, or drag the zip\nonto the exe.");
}

TEST(RomProblemTest, ArchiveThatCannotBeRead) {
  const Error err = Within("zandik.zip", Error("Not a zip archive"));
  EXPECT_EQ(romProblem(err, twoZips), "Could not load the ROMs:\nzandik.zip: Not a zip archive");
}

TEST(RomProblemTest, MissingFilesFourToALine) {
  const std::string head = "Found:\n  zandik.zip\n  zandiks.zip\n\nbut these files are missing:\n";
  struct Case {
    std::vector<std::string> names;
    std::string tail;
  };
  const Case cases[] = {
      {{"7.9g", "8.10g"}, " 7.9g 8.10g"},
      {{"1.4a", "2.5a", "3.6a", "4.7a"}, " 1.4a 2.5a 3.6a 4.7a\n"},
      {{"1.4a", "2.5a", "3.6a", "4.7a", "5.8a"}, " 1.4a 2.5a 3.6a 4.7a\n 5.8a"},
      {{"1.4a", "2.5a", "3.6a", "4.7a", "5.8a", "6.9a", "7.9g", "8.10g", "xx.7a", "xx.8a", "zandik.pr1",
        "zandik.pr2", "zandik.pr3"},
       " 1.4a 2.5a 3.6a 4.7a\n 5.8a 6.9a 7.9g 8.10g\n xx.7a xx.8a zandik.pr1 zandik.pr2\n zandik.pr3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(romProblem(missing(c.names), twoZips), head + c.tail);
    EXPECT_EQ(romProblem(Within("cabinet", missing(c.names)), twoZips), head + c.tail)
        << "found through the wrapping";
  }
  EXPECT_EQ(romProblem(missing({"xx.7a"}), {"zandik.zip"}),
            "Found:\n  zandik.zip\n\nbut these files are missing:\n xx.7a");
}

TEST(SearchDirsTest, FoldersInOrder) {
  const fs::path exe = "/Applications/Zandik.app/Contents/MacOS/zandik";
  const Paths near{"/Applications/Zandik.app/Contents/MacOS", "/Applications/Zandik.app/Contents/MacOS/roms",
                   "/Applications/Zandik.app/Contents/Resources", "/Applications"};
  struct Case {
    std::optional<fs::path> exe, home;
    Paths want;
  };
  const Case cases[] = {
      {exe, fs::path("/home/ann"), {".", near[0], near[1], near[2], near[3], "/home/ann"}},
      {exe, std::nullopt, {".", near[0], near[1], near[2], near[3]}},
      {std::nullopt, fs::path("/home/ann/"), {".", "/home/ann"}},
      {std::nullopt, std::nullopt, {"."}},
      {fs::path("/zandik"), std::nullopt, {".", "/", "/roms", "/Resources", "/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe.value_or("(no executable)").string());
    EXPECT_EQ(searchDirs(c.exe, c.home), c.want);
  }
}

TEST(SearchDirsTest, StartsHereThenBesideThisProgram) {
  Paths dirs = searchDirs();
  ASSERT_GE(dirs.size(), 5u);
  EXPECT_EQ(dirs[0], ".");
  std::error_code ec;
  EXPECT_TRUE(fs::equivalent(dirs[1], fs::path(ZANDIK_BINARY_DIR) / "tests" / "cabinet", ec)) << dirs[1];
}

class FindROMsTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  fs::path cwd = tmp / "work";
  fs::path app = tmp / "app";
  fs::path home = tmp / "home";

  void SetUp() override {
    for (const fs::path& d : {cwd, app, home}) fs::create_directories(d);
    testing::WriteZip(cwd / "zandik.zip", {{"readme", {1}}});
    fs::create_directories(cwd / "zandiks.zip");  // a folder named like a zip still counts
    testing::WriteZip(app / "zandik.zip", {{"readme", {2}}});
    testing::WriteZip(home / "zandiks.zip", {{"readme", {3}}});
  }
};

TEST_F(FindROMsTest, SearchOrderWithoutDuplicates) {
  // The program started from its own folder: "." and the executable's folder coincide.
  Paths dirs = searchDirs(cwd / "zandik", home);
  ASSERT_EQ(dirs.size(), 6u);
  Paths dirsWithApp{".", cwd, app / "roms", app / "roms" / "..", app, home};
  const Paths want{cwd / "zandik.zip", cwd / "zandiks.zip", app / "zandik.zip", home / "zandiks.zip"};
  EXPECT_EQ(FindROMs(dirsWithApp, cwd), want);

  Paths found = FindROMs(dirs, cwd);
  EXPECT_EQ(found, (Paths{cwd / "zandik.zip", cwd / "zandiks.zip", home / "zandiks.zip"}));
  for (const fs::path& p : found) EXPECT_TRUE(p.is_absolute()) << p;
}

TEST(InstalledDataDirTest, BesideTheProgramsFolder) {
  EXPECT_EQ(installedDataDir(fs::path("/usr/games/zandik"))->generic_string(), "/usr/share/games/zandik");
  EXPECT_EQ(installedDataDir(fs::path("/opt/z/games/zandik"))->generic_string(), "/opt/z/share/games/zandik");
  EXPECT_EQ(installedDataDir(std::nullopt), std::nullopt);
}

TEST_F(FindROMsTest, InstalledCartridgeOnlyWhenNothingElseIsFound) {
  const fs::path installed = tmp / "share" / "games" / "zandik";
  fs::create_directories(installed);
  testing::WriteZip(installed / "zandik.zip", {{"readme", {4}}});
  // A set of the user's anywhere in the search wins whole: the cartridge is not
  // read after it, where it would replace every file.
  EXPECT_EQ(FindROMs({home}, installed, cwd), Paths{home / "zandiks.zip"});
  EXPECT_EQ(FindROMs({tmp / "nowhere"}, installed, cwd), Paths{installed / "zandik.zip"});
  EXPECT_EQ(FindROMs({tmp / "nowhere"}, std::nullopt, cwd), Paths{});
  EXPECT_EQ(FindROMs({tmp / "nowhere"}, tmp / "elsewhere", cwd), Paths{});
}

TEST_F(FindROMsTest, RelativeFoldersNeedACurrentFolder) {
  EXPECT_EQ(FindROMs({"."}, fs::path()), Paths{});
  EXPECT_EQ(FindROMs({"app", "."}, tmp.Path()), Paths{app / "zandik.zip"});
  EXPECT_EQ(FindROMs({tmp / "nowhere", cwd / "zandik.zip"}, cwd), Paths{}) << "a zip is not a folder";
}

TEST_F(FindROMsTest, FoundSetsReachTheProblemText) {
  Paths found = FindROMs({cwd}, cwd);
  ASSERT_EQ(found.size(), 2u);
  auto r = assets::Load(found);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(romProblem(r.Error(), found), "Could not load the ROMs:\nzandiks.zip: is a folder, not a zip archive");

  std::vector<testing::ZipEntry> set = testing::FullSet();
  std::erase_if(set, [](const testing::ZipEntry& e) { return e.Name == "7.9g" || e.Name == "8.10g"; });
  testing::WriteZip(app / "zandik.zip", set);
  testing::WriteZip(app / "zandiks.zip", {{"1.4a", testing::RomBytes(0, 8192)}});
  found = FindROMs({app}, cwd);
  r = assets::Load(found);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(romProblem(r.Error(), found),
            "Found:\n  zandik.zip\n  zandiks.zip\n\nbut these files are missing:\n 7.9g 8.10g");
}

}  // namespace
}  // namespace zandik::cabinet
