/*
 * Tests the app's entry layer: ParseArgs turning command-line words into Args, Usage and LogLine
 * text, Start opening either the ROM-problem window or the main window, NewProgram applying a
 * run-ahead word, RunProgram turning the loop's end into an exit status, and --record movies
 * checked with machine::Verify. Each Start test drives a FakePlatform whose BeforeUpdate callback
 * receives the zero-based update index, and CloseAfter closes the window after that many updates.
 * The EntryTest fixture gives each test its own emptied folder and points the configuration
 * variable inside it, so saved settings from one test cannot reach another.
 */
#include "entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../support/portable.h"
#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "machine/verify.h"
#include "persist/persist.h"
#include "platform/fake.h"
#include "romzip.h"

namespace zandik::app {
namespace {

using platform::FakePlatform;
using platform::Key;

TEST(ParseArgs, CommandLineWords) {
  // The want values are listed as Zips, Classic, Plus and Play; words with the wrong case, three
  // dashes, or just dashes are dropped rather than treated as zips.
  struct Case {
    std::vector<std::string> words;
    Args want;
  } cases[] = {
      {{}, {}},
      {{"-classic"}, {{}, true, false, {}}},
      {{"--classic"}, {{}, true, false, {}}},
      {{"-plus"}, {{}, false, true, {}}},
      {{"--plus", "--plus"}, {{}, false, true, {}}},
      {{"--plus", "--classic"}, {{}, true, true, {}}},
      {{"-classic", "-plus"}, {{}, true, true, {}}},
      {{"-x", "--help", "-Classic", "--PLUS", "", "-", "--", "---classic"}, {}},
      {{"classic"}, {{"classic"}, false, false, {}}},
      {{"a.zip", "-plus", "dir/b.zip"}, {{"a.zip", "dir/b.zip"}, false, true, {}}},
      {{"my roms/zandik.zip"}, {{"my roms/zandik.zip"}, false, false, {}}},
      {{"--play", "m.zmv", "a.zip"}, {{"a.zip"}, false, false, "m.zmv"}},
      {{"a.zip", "-play", "-classic"}, {{"a.zip"}, false, false, "-classic"}},
      {{"--play"}, {}},
  };
  // Flags take one or two dashes and repeating one changes nothing; a bare word such as "classic"
  // is a zip; --play takes the next word even when it looks like a flag, and with no word after it
  // Play stays empty.
  for (const Case& c : cases) {
    const Args got = ParseArgs(c.words);
    EXPECT_EQ(got.Zips, c.want.Zips);
    EXPECT_EQ(got.Classic, c.want.Classic);
    EXPECT_EQ(got.Plus, c.want.Plus);
    EXPECT_EQ(got.Play, c.want.Play);
  }
  // --record follows the same rule as --play: the next word is taken whatever it is, and the taken
  // word never appears among the zips.
  EXPECT_EQ(ParseArgs({"--record", "run.zmv", "a.zip"}).Record, "run.zmv");
  EXPECT_EQ(ParseArgs({"a.zip", "-record", "-classic"}).Record, "-classic");
  EXPECT_EQ(ParseArgs({"--record"}).Record, "");
  EXPECT_EQ(ParseArgs({"--record", "run.zmv", "a.zip"}).Zips, std::vector<std::string>{"a.zip"});
}

TEST(ParseArgs, HelpVersionAndMute) {
  struct Case {
    std::vector<std::string> words;
    bool help, version, mute;
    std::vector<std::string> zips;
  } cases[] = {
      {{"--help"}, true, false, false, {}},
      {{"-h"}, true, false, false, {}},
      {{"-help", "a.zip"}, true, false, false, {"a.zip"}},
      {{"--version"}, false, true, false, {}},
      {{"-version", "--help"}, true, true, false, {}},
      {{"--mute"}, false, false, true, {}},
      {{"-mute", "a.zip", "--mute"}, false, false, true, {"a.zip"}},
      // Unknown options beside them change nothing; a movie's name that reads like
      // a request for help is one all the same.
      {{"--bogus", "--version", "-x"}, false, true, false, {}},
      {{"--play", "--help"}, true, false, false, {}},
      // Exact and case-sensitive, as every flag.
      {{"--HELP", "-H", "--Version", "-v", "--muted", "mute"}, false, false, false, {"mute"}},
  };
  for (const Case& c : cases) {
    // Printing the word list on failure shows which case in the table broke.
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const Args got = ParseArgs(c.words);
    EXPECT_EQ(got.Help, c.help);
    EXPECT_EQ(got.Version, c.version);
    EXPECT_EQ(got.Mute, c.mute);
    EXPECT_EQ(got.Zips, c.zips);
  }
}

// RunAhead is left unset when the flag is absent, keeps the raw word unchecked ("x", "-1"), and is
// an empty string when the flag is the last word; NewProgram judges it later.
TEST(ParseArgs, RunAheadKeepsItsWordForLater) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> runAhead;
    std::vector<std::string> zips;
  } cases[] = {
      {{}, std::nullopt, {}},
      {{"--run-ahead", "2"}, "2", {}},
      {{"-run-ahead", "x", "a.zip"}, "x", {"a.zip"}},
      {{"a.zip", "--run-ahead", "-1"}, "-1", {"a.zip"}},
      {{"--run-ahead"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const Args got = ParseArgs(c.words);
    EXPECT_EQ(got.RunAhead, c.runAhead);
    EXPECT_EQ(got.Zips, c.zips);
  }
}

// Argument placeholders such as FILE and N must appear exactly as listed, and so must the
// portable.txt marker name.
TEST(Usage, NamesEveryOption) {
  const std::string u = Usage();
  for (const char* opt : {"--classic", "--plus", "--play FILE", "--record FILE", "--mute", "--run-ahead N", "--version",
                          "--help", "portable.txt"}) {
    EXPECT_NE(u.find(opt), std::string::npos) << opt;
  }
}

// LogLine prefixes the text with a local "YYYY/MM/DD HH:MM:SS" stamp for the given epoch seconds;
// forcing TZ to UTC makes the expected strings independent of the host's zone.
TEST(LogLine, CarriesLocalDateTimeAndText) {
  {
    testing::ScopedEnv utc("TZ", "UTC");
    // tzset makes the C library reread TZ after it changes.
    tzset();
    EXPECT_EQ(LogLine("loop failed", 0), "1970/01/01 00:00:00 loop failed");
    EXPECT_EQ(LogLine("x", 1'700'000'000), "2023/11/14 22:13:20 x");
  }
  // Called again once the scoped variable is gone, so later tests use the host's zone again.
  tzset();
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test under the build tree and wiped first, so files
    // left by an earlier run cannot change the result.
    dir_ = std::filesystem::path(ZANDIK_BINARY_DIR) / "tests" / "app" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The game saves its settings and statistics; keep them out of the user's home.
#ifdef _WIN32
    testing::SetEnv("APPDATA", (dir_ / "config").string());
#else
    testing::SetEnv("XDG_CONFIG_HOME", (dir_ / "config").string());
#endif
  }
  // Joins a file name to this test's folder.
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// Space tapped at update 3 is ignored; Escape held from update 5 gives six updates (indexes 0 to
// 5), so the window closes on that update and not earlier.
TEST_F(EntryTest, MissingROMsShowTheProblemWindowUntilEscape) {
  FakePlatform p;
  std::ostringstream log;
  int updates = 0;
  p.BeforeUpdate = [&](int64_t i) {
    updates++;
    if (i == 3) p.Tap(Key::Space);  // other keys do nothing
    if (i == 5) p.KeyDown(Key::Escape);
  };
  const int status = Start(p, ParseArgs({path("absent.zip")}), log);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(updates, 6) << "ends on the Escape press, not before";
  EXPECT_EQ(p.Title(), "Zandik - ROM problem");
  // 960 by 720 is the 320 by 240 layout scaled three times, in a window that cannot be resized.
  EXPECT_EQ(p.WindowSize(), (platform::Size{960, 720}));
  EXPECT_FALSE(p.Resizable());
  EXPECT_EQ(p.LastLayout(), (platform::Size{320, 240}));
  ASSERT_EQ(p.PrintedTexts().size(), 1u);
  const auto& shown = p.PrintedTexts()[0];
  EXPECT_EQ(shown.x, 6);
  EXPECT_EQ(shown.y, 6);
  // The message is printed once at (6,6), and the same text goes to the log ending in a newline.
  EXPECT_NE(shown.text.find("Could not load the ROMs:\nabsent.zip"), std::string::npos) << shown.text;
  EXPECT_NE(log.str().find(shown.text), std::string::npos) << "the message is logged";
  EXPECT_EQ(log.str().back(), '\n');
}

TEST_F(EntryTest, ClosingTheProblemWindowAlsoExitsWithOne) {
  // The expected text lists 5.8a as missing, so the set is written without that file; closing the
  // window instead of pressing Escape still gives status 1.
  ASSERT_TRUE(testzip::WriteROMSet(path("zandik.zip"), "5.8a"));
  FakePlatform p;
  p.CloseAfter = 20;
  std::ostringstream log;
  EXPECT_EQ(Start(p, ParseArgs({path("zandik.zip")}), log), 1);
  ASSERT_FALSE(p.PrintedTexts().empty());
  EXPECT_NE(p.PrintedTexts()[0].text.find("but these files are missing:\n 5.8a"), std::string::npos);
}

TEST_F(EntryTest, AGoodSetOpensTheMainWindowAndQuitsCleanly) {
  ASSERT_TRUE(testzip::WriteROMSet(path("zandik.zip")));
  // Both ways of quitting give status 0: an Escape tap at index 10 ends after 11 updates, and
  // otherwise the window closes after 30.
  for (bool byEscape : {true, false}) {
    FakePlatform p;
    p.CloseAfter = 30;
    if (byEscape) {
      p.BeforeUpdate = [&](int64_t i) {
        if (i == 10) p.Tap(Key::Escape);
      };
    }
    std::ostringstream log;
    EXPECT_EQ(Start(p, ParseArgs({"--plus", path("zandik.zip")}), log), 0);
    EXPECT_EQ(p.Title(), "Zandik");
    // The main window is resizable, runs at 60 updates per second, and a clean run logs nothing.
    EXPECT_EQ(p.WindowSize(), (platform::Size{1194, 672}));
    EXPECT_TRUE(p.Resizable());
    EXPECT_EQ(p.UpdatesPerSecond(), 60);
    EXPECT_EQ(p.Updates(), byEscape ? 11 : 30);
    EXPECT_EQ(log.str(), "");
  }
}

// A good value sets run-ahead; a bad one is named on standard error and in a toast, and
// the game plays on with the remembered choice.
TEST_F(EntryTest, RunAheadFromTheCommandLine) {
  ASSERT_TRUE(testzip::WriteROMSet(path("zandik.zip")));
  // "3" is accepted; "9" lies outside 0 to 4 and is quoted back; an empty word ends the message
  // with ";" instead. A rejected value leaves the remembered choice, which is 0 in this test's
  // fresh folder.
  struct Case {
    std::string value;
    int want;
    std::string toast, says;
  } cases[] = {
      {"3", 3, "", ""},
      {"9", 0, "--RUN-AHEAD IGNORED", "--run-ahead takes a number of frames from 0 to 4, not \"9\""},
      {"", 0, "--RUN-AHEAD IGNORED", "--run-ahead takes a number of frames from 0 to 4;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FakePlatform p;
    Args a = ParseArgs({path("zandik.zip")});
    // Set directly, not through ParseArgs, so that the empty word can be tested on its own.
    a.RunAhead = c.value;
    ::testing::internal::CaptureStderr();
    auto made = NewProgram(p, a);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made.Ok()) << made.Error().Text;
    // Game is held as a platform::Game; the cast reaches the cabinet's machine and screen, and
    // fails the test if the type differs.
    auto* cab = dynamic_cast<cabinet::Cabinet*>(made.Value().Game.get());
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(cab->machine().RunAhead(), c.want);
    // A toast counts only while its time left is above zero.
    EXPECT_EQ(cab->screen().toastLeft() > 0 ? cab->screen().toast() : "", c.toast);
    if (c.says.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
  }
}

// The game is closed exactly once after the loop, whatever ended it; a loop
// error is logged and gives status 1.
TEST(RunProgram, ClosesOnceAndMapsTheLoopResultToTheStatus) {
  // Returns the scripted status on the third Update and Continue on every other one.
  class Scripted : public platform::Game {
   public:
    explicit Scripted(platform::Status end) : end_(std::move(end)) {}
    platform::Status Update() override { return ++n_ == 3 ? end_ : platform::Status::Continue(); }
    void Draw(platform::Image&) override {}
    platform::Size Layout(int w, int h) override { return {w, h}; }

   private:
    platform::Status end_;
    int n_ = 0;
  };
  struct Case {
    platform::Status end;
    int status;
    bool logged;
  } cases[] = {
      {platform::Status::Termination(), 0, false},
      {platform::Status::Continue(), 0, false},  // never ends: the window is closed
      {platform::Status::Error("device lost"), 1, true},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    p.CloseAfter = 10;
    int closes = 0;
    // The second member is the close callback, which must run exactly once in every case.
    Program prog{std::make_unique<Scripted>(c.end), [&] { closes++; }};
    std::ostringstream log;
    EXPECT_EQ(RunProgram(p, prog, log), c.status);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(log.str().find("device lost") != std::string::npos, c.logged) << log.str();
  }
}

// --record: the machine switched on afresh and recorded until the program ends; the
// file verifies, with its pause noted. A folder that does not exist records nothing.
TEST_F(EntryTest, RecordWritesAMovieFromPowerOnThatVerifies) {
  ASSERT_TRUE(testzip::WriteROMSet(path("zandik.zip")));
  FakePlatform p;
  p.CloseAfter = 130;
  p.BeforeUpdate = [&](int64_t i) {
    // Pause tapped at updates 60 and 70 keeps the game paused for 10 updates, so 130 updates
    // record 120 frames and a single Pause assist.
    if (i == 20) p.Tap(Key::Digit5);
    if (i == 60 || i == 70) p.Tap(Key::Pause);
  };
  std::ostringstream log;
  EXPECT_EQ(Start(p, ParseArgs({"--record", path("run.zmv"), path("zandik.zip")}), log), 0);
  std::string bytes;
  ASSERT_TRUE(persist::ReadFile(path("run.zmv"), bytes));
  const Result<assets::ROMs> roms = assets::Load({path("zandik.zip")});
  ASSERT_TRUE(roms.Ok());
  machine::certificate c;
  const Result<void> r =
      machine::Verify(roms.Value(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c);
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  EXPECT_EQ(c.Result, machine::Verdict::Verified);
  ASSERT_TRUE(c.Header);
  EXPECT_EQ(c.Header->Begins, machine::Start::PowerOn);
  EXPECT_EQ(c.Header->Program, "zandik");
  EXPECT_EQ(c.Frames, 120u) << "130 updates, 10 of them paused";
  ASSERT_EQ(c.Header->Assists.size(), 1u);
  EXPECT_EQ(c.Header->Assists[0], (machine::assist{machine::Assist::Pause, 0, 60, 60, 10}));

  FakePlatform q;
  q.CloseAfter = 10;
  // Recording into a folder that does not exist still exits with 0, and Start does not create the
  // missing folders.
  EXPECT_EQ(Start(q, ParseArgs({"--record", path("no/such/folder/run.zmv"), path("zandik.zip")}), log), 0);
  EXPECT_FALSE(std::filesystem::exists(path("no")));
}

// Run-ahead goes into a recording's assist log as the player chose it, stretch by
// depth, and the frames it looks ahead are no movie frames: the file verifies.
TEST_F(EntryTest, ARecordingNotesRunAheadAndVerifies) {
  ASSERT_TRUE(testzip::WriteROMSet(path("zandik.zip")));
  FakePlatform p;
  p.CloseAfter = 100;
  p.BeforeUpdate = [&](int64_t i) {
    if (i == 20) p.Tap(Key::Digit5);
    // F8 at update 40 moves run-ahead from 2 to 3, so the log holds two stretches, 0 to 40 and 40
    // to 100. Their last values are the lengths, 40 and 60, and the 100 movie frames match
    // CloseAfter.
    if (i == 40) p.Tap(Key::F8);
  };
  std::ostringstream log;
  EXPECT_EQ(Start(p, ParseArgs({"--record", path("run.zmv"), "--run-ahead", "2", path("zandik.zip")}), log), 0);
  std::string bytes;
  ASSERT_TRUE(persist::ReadFile(path("run.zmv"), bytes));
  const Result<assets::ROMs> roms = assets::Load({path("zandik.zip")});
  ASSERT_TRUE(roms.Ok());
  machine::certificate c;
  const Result<void> r =
      machine::Verify(roms.Value(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c);
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  EXPECT_EQ(c.Result, machine::Verdict::Verified);
  EXPECT_EQ(c.Frames, 100u);
  ASSERT_TRUE(c.Header);
  using machine::Assist;
  EXPECT_EQ(c.Header->Assists, (std::vector<machine::assist>{{Assist::RunAhead, 2, 0, 40, 40},
                                                             {Assist::RunAhead, 3, 40, 100, 60}}));
}

}  // namespace
}  // namespace zandik::app
