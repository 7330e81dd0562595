#include "persist/persist.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>

#include "../support/portable.h"

namespace zandik::persist {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::MakeScratchDir("zandik_persist_");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

using WriteFileAtomicTest = TempDir;

TEST_F(WriteFileAtomicTest, ReplacesWholeFileWithModeAndLeavesNoTemporary) {
  std::string path = file("a.json");
  ASSERT_EQ(WriteFileAtomic(path, "a much longer first text", 0644), "");
  ASSERT_EQ(WriteFileAtomic(path, "short", 0644), "");
  std::string got;
  ASSERT_TRUE(ReadFile(path, got));
  EXPECT_EQ(got, "short");
#ifndef _WIN32  // Windows files have no mode bits
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WriteFileAtomicTest, FailureKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows folders have no write permission bit; tests/windows makes the write fail with a "
                  "file held open instead";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions; the read-only case needs an ordinary user";
  std::string path = file("a.json");
  ASSERT_EQ(WriteFileAtomic(path, "old", 0644), "");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_NE(WriteFileAtomic(path, "new", 0644), "");
  std::string got;
  ASSERT_TRUE(ReadFile(path, got));
  EXPECT_EQ(got, "old");
#endif
}

TEST_F(WriteFileAtomicTest, FailedReplaceReportsAndCleansUp) {
  // A non-empty folder where the file should be cannot be replaced, even by root.
  std::string path = file("a.json");
  fs::create_directory(path);
  ASSERT_EQ(WriteFileAtomic(file("a.json/inner"), "x", 0644), "");
  EXPECT_NE(WriteFileAtomic(path, "new", 0644), "");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WriteFileAtomicTest, MissingFolderIsAnError) {
  EXPECT_NE(WriteFileAtomic(file("no/such/folder/a.json"), "x", 0644), "");
}

using ReadFileTest = TempDir;

TEST_F(ReadFileTest, MissingFileLeavesOutputAlone) {
  std::string out = "keep";
  EXPECT_FALSE(ReadFile(file("missing"), out));
  EXPECT_EQ(out, "keep");
}

using MakeDirsTest = TempDir;

TEST_F(MakeDirsTest, CreatesParentsWithModeAndAcceptsExisting) {
  std::string deep = file("x/y/z");
  ASSERT_EQ(MakeDirs(deep, 0755), "");
  EXPECT_TRUE(fs::is_directory(deep));
#ifndef _WIN32  // Windows folders have no mode bits
  struct stat st {};
  ASSERT_EQ(::stat(file("x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0700u);
#endif
  EXPECT_EQ(MakeDirs(deep, 0755), "");
}

TEST_F(MakeDirsTest, FileInTheWayIsAnError) {
  ASSERT_EQ(WriteFileAtomic(file("f"), "x", 0644), "");
  EXPECT_NE(MakeDirs(file("f/sub"), 0755), "");
}

TEST(DecodeMembers, CallsMembersInOrderWithLowerCaseKeys) {
  std::vector<std::string> keys;
  DecodeMembers(R"({"Games": 5, "ARROWS": 2, "other": "x", "games": 7})",
                [&](const std::string& k, const nlohmann::ordered_json&) { keys.push_back(k); });
  EXPECT_EQ(keys, (std::vector<std::string>{"games", "arrows", "other", "games"}));
}

TEST(DecodeMembers, IgnoresTextThatIsNotOneObject) {
  for (const char* text : {"", "{", "{\"Games\": 5", "[1,2]", "5", "{} {}", "not json", "{\"a\":1,}"}) {
    int calls = 0;
    DecodeMembers(text, [&](const std::string&, const nlohmann::ordered_json&) { ++calls; });
    EXPECT_EQ(calls, 0) << text;
  }
}

TEST(DecodeMembers, ValidatesTheWholeTextThenHandsOverEveryMember) {
  struct Case {
    std::string text;
    std::vector<std::string> members;  // folded key=value dump, or key=? when discarded
  };
  const Case cases[] = {
      {R"({"A": 1, "a": 2, "A": 3})", {"a=1", "a=2", "a=3"}},
      // Escapes are decoded before folding; the long s and the Kelvin sign fold to s and k.
      {" {\"B\\u0041d\": [1, {\"x\": null}], \"\\u017fK\\u212a\xE2\x84\xAA\xC5\xBF\": \"v\"} ",
       {"bad=[1,{\"x\":null}]", "skkks=\"v\""}},
      {"{\"Big\": 1e400, \"Bad\": \"\xFF\", \"Lone\": \"\\ud800\", \"N\": -0, \"E\": 1E2}",
       {"big=?", "bad=?", "lone=?", "n=0", "e=100.0"}},
      {R"({"K": {}, "L": [], "M": ""})", {"k={}", "l=[]", "m=\"\""}},
      {"\xEF\xBB\xBF{\"A\": 1}", {}},
      {"null", {}},
      {R"({"A": 01})", {}},
      {R"({"A": 1.})", {}},
      {R"({"A": "\x"})", {}},
      {"{\"A\": \"\t\"}", {}},
      {R"({"A" 1})", {}},
      {"{\"A\": 1}\v", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    DecodeMembers(c.text, [&](const std::string& k, const nlohmann::ordered_json& v) {
      got.push_back(k + "=" + (v.is_discarded() ? "?" : v.dump()));
    });
    EXPECT_EQ(got, c.members) << c.text;
  }

  // Ten thousand levels of nesting, the object itself included, are the most allowed.
  for (int depth : {9999, 10000}) {
    const std::string text = "{\"D\": " + std::string(static_cast<size_t>(depth), '[') +
                             std::string(static_cast<size_t>(depth), ']') + "}";
    int arrays = 0;
    DecodeMembers(text, [&](const std::string&, const nlohmann::ordered_json& v) { arrays += v.is_array(); });
    EXPECT_EQ(arrays, depth < 10000 ? 1 : 0) << depth;
  }
}

TEST(AsInt, AcceptsOnlyWholeNumbersInRange) {
  struct Case {
    const char* json;
    bool ok;
    long long want;
  };
  const Case cases[] = {
      {"5", true, 5},          {"-1", true, -1},   {"9223372036854775807", true, 9223372036854775807LL},
      {"9223372036854775808", false, 0},           {"5.0", false, 0},
      {"\"5\"", false, 0},     {"true", false, 0}, {"null", false, 0},
  };
  for (const auto& c : cases) {
    long long got = 0;
    EXPECT_EQ(AsInt(nlohmann::ordered_json::parse(c.json), got), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.json;
    }
  }
}

}  // namespace
}  // namespace zandik::persist
