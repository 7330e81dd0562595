/*
 * Checks the persist helpers against a scratch folder that each test gets fresh from TempDir. The
 * helpers covered are atomic writes that replace a file whole through a temporary, bounded reads
 * that refuse anything but a regular file, the OutFile open, write and commit sequence, folder
 * creation, escaping of names for display, and the JSON member walkers and integer reader. Many
 * tests count the folder's entries afterwards to prove that no temporary was left beside the
 * target. Failures that need a size cap or a failing device run through testing::InChild or
 * testing::OnRamDisk, and they skip where the system cannot provide them.
 */
#include "persist/persist.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <thread>

#include "../support/bad_disk.h"
#include "../support/fifo.h"
#include "../support/portable.h"

namespace zandik::persist {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own scratch folder, so entry counts in it reflect only what the
// test made.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::MakeScratchDir("zandik_persist_");
    // An empty path means no folder was made; stopping here keeps file() from producing paths
    // relative to the working folder.
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    // Restores the owner's permissions first: FailureKeepsTheOldFile leaves the folder read-only,
    // and remove_all could not delete its contents otherwise.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

using WriteFileAtomicTest = TempDir;

TEST_F(WriteFileAtomicTest, ReplacesWholeFileWithModeAndLeavesNoTemporary) {
  std::string path = file("a.json");
  // The first text is longer, so a write that overwrote in place without truncating would leave
  // trailing bytes after "short".
  ASSERT_EQ(WriteFileAtomic(path, "a much longer first text", 0644), "");
  ASSERT_EQ(WriteFileAtomic(path, "short", 0644), "");
  std::string got;
  ASSERT_TRUE(ReadFile(path, got));
  EXPECT_EQ(got, "short");
#ifndef _WIN32  // Windows files have no mode bits
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared with the
  // mode passed in.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif
  // Exactly one entry, the target itself, so no temporary was left beside it.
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
  // Read and exec without write: the file can still be read, but no temporary can be created in
  // the folder, so the second write must fail before a.json changes.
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
  // Puts a file inside the folder so that it is non-empty.
  ASSERT_EQ(WriteFileAtomic(file("a.json/inner"), "x", 0644), "");
  // The replace fails, yet the folder must stay and the temporary must be removed, which leaves
  // exactly one entry.
  EXPECT_NE(WriteFileAtomic(path, "new", 0644), "");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(WriteFileAtomicTest, MissingFolderIsAnError) {
  // WriteFileAtomic does not create missing parent folders; only MakeDirs does that here.
  EXPECT_NE(WriteFileAtomic(file("no/such/folder/a.json"), "x", 0644), "");
}

using ReadFileTest = TempDir;

TEST_F(ReadFileTest, MissingFileLeavesOutputAlone) {
  std::string out = "keep";
  // A failed read must leave the output untouched, so a value the caller set beforehand survives.
  EXPECT_FALSE(ReadFile(file("missing"), out));
  EXPECT_EQ(out, "keep");
}

// Everything but a regular file within the limit is refused before a byte is read, and
// a FIFO without a writer is refused at once rather than waited on (testing::Fifo).
TEST_F(ReadFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  // A limit of 1024 bytes, with the label that the error text uses. "full" sits exactly at the
  // limit and "over" one byte past it, which shows the limit is inclusive.
  constexpr ReadLimit limit{1024, "a test file"};
  ASSERT_EQ(WriteFileAtomic(file("full"), std::string(1024, 'x'), 0644), "");
  ASSERT_EQ(WriteFileAtomic(file("over"), std::string(1025, 'x'), 0644), "");
  struct Case {
    std::string path;
    std::string error;  // empty: read whole
    // Marks the one case whose error Kind must be Fault::Missing, so callers can tell an absent
    // file from an unreadable one.
    bool missing = false;
  };
  // The expected texts show the limit written in units (1024 as 1 KB, 16 as 16 bytes) followed by
  // the label, and no path in the message.
  std::vector<Case> cases = {
      {file("full"), ""},
      {file("over"), "is larger than 1 KB, the most a test file may hold"},
      {file("missing"), "no such file", true},
      {dir.string(), "is a folder, not a file"},
  };
#ifndef _WIN32
  testing::Fifo fifo(file("fifo"));
  ASSERT_TRUE(fifo.Ok());
  cases.push_back({file("fifo"), "is a pipe, not a file"});
  // Reading /dev/zero would never reach an end, so its refusal also proves the check comes before
  // any read.
  cases.push_back({"/dev/zero", "is a device, not a file"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "keep";
    const Result<void> r = ReadFile(c.path, out, limit);
    EXPECT_EQ(r.Ok() ? "" : r.Error().Text, c.error);
    EXPECT_EQ(!r.Ok() && r.Error().Kind == Fault::Missing, c.missing);
    // On success out holds the whole 1024 bytes; on any failure it still holds "keep".
    EXPECT_EQ(out, c.error.empty() ? std::string(1024, 'x') : "keep");
  }
#ifndef _WIN32
  EXPECT_FALSE(fifo.Waited());
#endif
}

#ifdef __linux__
// Files of /proc say they are empty; what they hold is read all the same.
TEST_F(ReadFileTest, AFileReadsToItsEndWhateverItsSizeSays) {
  std::string out;
  ASSERT_TRUE(ReadFile("/proc/self/status", out, SmallFileLimit).Ok());
  EXPECT_NE(out.find("Name:"), std::string::npos);
  // A 16-byte limit must still trip on a file that reports size zero, so the limit is enforced on
  // the bytes actually read.
  const Result<void> r = ReadFile("/proc/self/status", out, ReadLimit{16, "a test file"});
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Text, "is larger than 16 bytes, the most a test file may hold");
}
#endif

using OutFileTest = TempDir;

TEST_F(OutFileTest, ReplacesTheWholeFileThroughATemporary) {
  const std::string path = file("out.bin");
  // Seeds a longer old file, so the committed result also proves the file was truncated.
  ASSERT_EQ(WriteOutput(path, "a much longer first text", 0644), "");
  OutFile f;
  ASSERT_EQ(f.Open(path, 0644), "");
  ASSERT_EQ(f.Write("sho"), "");
  // Successive writes append; the committed file is "sho" followed by "rt".
  ASSERT_EQ(f.Write("rt"), "");
  EXPECT_EQ(testing::ReadAll(path), "a much longer first text") << "nothing shows before the commit";
  ASSERT_EQ(f.Commit(), "");
  EXPECT_EQ(testing::ReadAll(path), "short");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif
  // After Commit only the target remains: the temporary was renamed onto it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(OutFileTest, AnAbandonedFileLeavesTheOldOneAndNoTemporary) {
  const std::string path = file("out.bin");
  ASSERT_EQ(WriteOutput(path, "old", 0644), "");
  {
    OutFile f;
    ASSERT_EQ(f.Open(path, 0644), "");
    ASSERT_EQ(f.Write("new, never committed"), "");
  }
  EXPECT_EQ(testing::ReadAll(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A write that fails half-way, as on a full disk: the file at the path is the old one,
// the temporary is gone, and the error says what failed.
TEST_F(OutFileTest, AFailedWriteLeavesTheOldFile) {
  const std::string path = file("out.bin");
  ASSERT_EQ(WriteOutput(path, "old", 0644), "");
  // The work runs inside testing::InChild, so the file-size cap applies only there. Each check
  // returns a description of what went wrong, and an empty string when all held.
  const testing::DiskResult r = testing::InChild([&]() -> std::string {
    if (std::string why = testing::LimitFileSize(4096); !why.empty()) return why;
    OutFile f;
    if (std::string err = f.Open(path, 0644); !err.empty()) return "open: " + err;
    // 8192 bytes exceeds the 4096-byte cap, so the write fails partway, and its error must begin
    // with "write " and the path.
    const std::string err = f.Write(std::string(8192, 'n'));
    if (err.find("write " + path) != 0) return "the failed write said: " + err;
    // Commit after a failed write must return that same first error, and the checks below show it
    // did not rename the temporary.
    if (f.Commit() != err) return "the commit did not repeat the first error";
    if (testing::ReadAll(path) != "old") return "the old file changed";
    const auto n = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    if (n != 1) return std::to_string(n) + " files in the folder";
    return {};
  });
  if (r.Skipped) GTEST_SKIP() << r.Reason;
  EXPECT_EQ(r.Failure, "");
}

TEST_F(OutFileTest, AFolderIsRefusedAndLeftAlone) {
  ASSERT_EQ(MakeDirs(file("sub"), 0755), "");
  ASSERT_EQ(WriteOutput(file("sub/inner"), "x", 0644), "");
  // WriteOutput's message is "write", the path, then the reason; the folder and the file inside it
  // stay.
  EXPECT_EQ(WriteOutput(file("sub"), "new", 0644), "write " + file("sub") + ": is a folder");
  EXPECT_EQ(testing::ReadAll(file("sub/inner")), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

#ifndef _WIN32
// A pipe or a link such as /dev/stdout is where the user sends the output on purpose:
// it is written in place, stays what it is, and no temporary appears beside it.
TEST_F(OutFileTest, APipeOrALinkIsWrittenInPlace) {
  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader thread starts before
  // WriteOutput.
  std::thread reader([&] { got = testing::ReadAll(file("pipe")); });
  EXPECT_EQ(WriteOutput(file("pipe"), "through the pipe", 0644), "");
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  struct stat st {};
  // lstat rather than stat, so a replace by rename would show here as a regular file instead of a
  // FIFO.
  ASSERT_EQ(::lstat(file("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  ASSERT_EQ(WriteOutput(file("target"), "old and long", 0644), "");
  fs::create_symlink(file("target"), file("link"));
  EXPECT_EQ(WriteOutput(file("link"), "new", 0644), "");
  EXPECT_TRUE(fs::is_symlink(file("link")));
  EXPECT_EQ(testing::ReadAll(file("target")), "new");
  // Writing through the link changed the target's contents and kept the link. Pipe, target and
  // link are the only three entries, so no temporary remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// A device that refuses the bytes (/dev/full, bound onto a scratch name in a mount
// namespace of the test's own, so that nothing can remove the real node): the failure
// is reported and the device stays.
TEST_F(OutFileTest, ADeviceThatFailsIsReportedAndKept) {
  // 1 << 20 is the 1 MiB size asked for the disk; the callback gets the disk's path and reports as
  // the InChild callback does.
  const testing::DiskResult r = testing::OnRamDisk(dir, 1 << 20, [](const fs::path& disk) -> std::string {
    const std::string node = (disk / "full").string();
    // Writing empty output creates a regular file to serve as the bind-mount target.
    if (WriteOutput(node, "", 0644) != "") return "cannot make the mount point";
    // An empty return reports no failure, so this case ends without checks where binding is
    // refused.
    if (::mount("/dev/full", node.c_str(), nullptr, MS_BIND, nullptr) != 0) return {};  // no bind mounts here
    const std::string err = WriteOutput(node, "bytes", 0644);
    // /dev/full fails every write with ENOSPC, whose standard message follows the path.
    if (err != "write " + node + ": No space left on device") return "the write said: " + err;
    struct stat st {};
    // The node must still be a character device, not a regular file renamed over it.
    if (::lstat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return "the device is gone";
    const auto n = std::distance(fs::directory_iterator(disk), fs::directory_iterator());
    // The mount point is the only entry on the disk, so no temporary remains.
    if (n != 1) return std::to_string(n) + " files on the disk";
    return {};
  });
  if (r.Skipped) GTEST_SKIP() << r.Reason;
  EXPECT_EQ(r.Failure, "");
}
#endif

// Each case gives the input, the most characters kept, and the expected text. Controls, DEL, NUL
// and bytes that are not valid UTF-8 become backslash or \xNN escapes. The last case shows that
// max counts characters, not bytes: two of the three two-byte characters stay (four bytes), then
// "..." is added. Likewise 64 k's pass unchanged, while 65 are cut to 64 plus "...".
TEST(Echo, EscapesControlsAndCutsLongNames) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"fire", 64, "fire"},
      {"caf\xC3\xA9 \xE2\x80\xA6", 64, "caf\xC3\xA9 \xE2\x80\xA6"},  // UTF-8 stays
      {"a\nb\tc\rd", 64, "a\\nb\\tc\\rd"},
      {"\x1B[2J\x07\x7F", 64, "\\x1B[2J\\x07\\x7F"},
      {std::string("nul\0byte", 8), 64, "nul\\x00byte"},
      {"\xC2\x9B" "31m", 64, "\\xC2\\x9B31m"},  // a C1 control sequence introducer
      {"\xFF\xC3(\xED\xA0\x80", 64, "\\xFF\\xC3(\\xED\\xA0\\x80"},  // not UTF-8, a surrogate
      {std::string(64, 'k'), 64, std::string(64, 'k')},
      {std::string(65, 'k'), 64, std::string(64, 'k') + "..."},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9..."},
  };
  for (const Case& c : cases) EXPECT_EQ(Echo(c.in, c.max), c.out) << c.in;
}

TEST(ForEachMember, HandsOverKeysAndValuesAsWritten) {
  std::vector<std::string> got;
  EXPECT_TRUE(ForEachMember(R"( {"A\u0041": [1, {"x": 2}], "A\u0041": "v" , "n":null} )",
                            [&](std::string_view k, std::string_view v) {
                              got.push_back(std::string(k) + "=" + std::string(v));
                            }));
  EXPECT_EQ(got, (std::vector<std::string>{R"("A\u0041"=[1, {"x": 2}])", R"("A\u0041"="v")", R"("n"=null)"}));
  // FAIL inside the callback proves that a non-object, or text after the object, returns false
  // before any member is delivered.
  EXPECT_FALSE(ForEachMember("[1]", [&](std::string_view, std::string_view) { FAIL(); }));
  EXPECT_FALSE(ForEachMember(R"({"a": 1} x)", [&](std::string_view, std::string_view) { FAIL(); }));
}

using MakeDirsTest = TempDir;

TEST_F(MakeDirsTest, CreatesParentsWithModeAndAcceptsExisting) {
  std::string deep = file("x/y/z");
  ASSERT_EQ(MakeDirs(deep, 0755), "");
  EXPECT_TRUE(fs::is_directory(deep));
#ifndef _WIN32  // Windows folders have no mode bits
  struct stat st {};
  ASSERT_EQ(::stat(file("x").c_str(), &st), 0);
  // Only the owner bits are checked, since the process umask may clear the group and other bits of
  // 0755.
  EXPECT_EQ(st.st_mode & 0700, 0700u);
#endif
  // A second call on a path that already exists still succeeds.
  EXPECT_EQ(MakeDirs(deep, 0755), "");
}

TEST_F(MakeDirsTest, FileInTheWayIsAnError) {
  ASSERT_EQ(WriteFileAtomic(file("f"), "x", 0644), "");
  // A regular file where a parent folder should be makes MakeDirs fail.
  EXPECT_NE(MakeDirs(file("f/sub"), 0755), "");
}

TEST(DecodeMembers, CallsMembersInOrderWithLowerCaseKeys) {
  std::vector<std::string> keys;
  DecodeMembers(R"({"Games": 5, "ARROWS": 2, "other": "x", "games": 7})",
                [&](const std::string& k, const nlohmann::ordered_json&) { keys.push_back(k); });
  // Keys are folded to lower case. "Games" and "games" both reach the callback, in source order,
  // with no merging of duplicates.
  EXPECT_EQ(keys, (std::vector<std::string>{"games", "arrows", "other", "games"}));
}

TEST(DecodeMembers, IgnoresTextThatIsNotOneObject) {
  // The texts are empty, truncated, not an object, two objects, not JSON, or end in a trailing
  // comma; none may produce a single call.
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
  // A value that cannot be held still reaches the callback as discarded, under its key. These are
  // a number beyond double range, a byte that is not UTF-8, and an unpaired surrogate escape. -0
  // dumps as 0, and 1E2 dumps as the float 100.0. The later texts break the strict grammar and
  // yield nothing: a byte order mark, a non-object, a leading zero, a bare trailing dot, a bad
  // escape, a raw tab, a missing colon, and a trailing vertical tab.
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
    // 9999 brackets plus the object make 10000 levels and pass; 10000 brackets make 10001, and the
    // text yields no member.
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
  // 9223372036854775807 is the largest long long and fits, while one more overflows and is
  // refused. 5.0 is refused although it is whole, and strings, booleans and null are refused too.
  const Case cases[] = {
      {"5", true, 5},          {"-1", true, -1},   {"9223372036854775807", true, 9223372036854775807LL},
      {"9223372036854775808", false, 0},           {"5.0", false, 0},
      {"\"5\"", false, 0},     {"true", false, 0}, {"null", false, 0},
  };
  for (const auto& c : cases) {
    long long got = 0;
    EXPECT_EQ(AsInt(nlohmann::ordered_json::parse(c.json), got), c.ok) << c.json;
    // got is compared only for the accepted cases.
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.json;
    }
  }
}

}  // namespace
}  // namespace zandik::persist
