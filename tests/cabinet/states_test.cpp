// Save-state slots, rewind and input movies through the scripted platform.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "board/state.h"
#include "machine/movie.h"
#include "cabinet_fixture.h"
#include "image/png.h"
#include "persist/persist.h"
#include "present/geometry.h"
#include "../support/fifo.h"

namespace zandik::cabinet {
namespace {

using States = CabinetTest;

std::vector<uint8_t> boardBytes(const board::Board& b) {
  std::vector<uint8_t> out;
  EXPECT_EQ(board::SaveState(b, out), "");
  return out;
}

TEST_F(States, SaveAndLoadThroughTheKeysWithTheirToastsAndFiles) {
  make();
  steps(3);
  c->machine().Board().RAM[0x100] = 0x42;
  c->machine().Board().DSW0 = 0x12;
  tap(Key::F2);
  EXPECT_EQ(c->screen().toast(), "STATE 0 SAVED");
  ASSERT_TRUE(std::filesystem::exists(file("states/state0.zst")));
  image::RGBA thumb;
  ASSERT_EQ(image::ReadPNG(file("states/state0.png").string(), thumb), "");
  EXPECT_EQ(thumb.Width(), present::ClassicW / 2);
  EXPECT_EQ(thumb.Height(), present::ClassicH / 2);

  c->machine().Board().RAM[0x100] = 0;
  c->machine().Board().DSW0 = 0xFF;
  tap(Key::F4);
  EXPECT_EQ(c->screen().toast(), "STATE 0 LOADED");
  EXPECT_EQ(c->machine().Board().RAM[0x100], 0x42);
  EXPECT_EQ(c->machine().Board().DSW0, 0x12) << "a state brings its DIP banks";
  EXPECT_NE(read("settings.json").find("\"DSW0\": 18"), std::string::npos) << read("settings.json");
}

TEST_F(States, SlotsEmptyOtherROMsAndDamagedFiles) {
  make();
  tap(Key::F7);
  EXPECT_EQ(c->screen().toast(), "STATE 1 SELECTED");
  tap(Key::F4);
  EXPECT_EQ(c->screen().toast(), "STATE 1 EMPTY");
  tap(Key::F6);
  tap(Key::F6);
  EXPECT_EQ(c->screen().toast(), "STATE 9 SELECTED");
  tap(Key::F7);
  EXPECT_EQ(c->screen().toast(), "STATE 0 SELECTED");

  // A state of another ROM set, and one cut short: refused, the machine untouched.
  assets::ROMs other;
  other.Main[0] = 0x76;
  auto ob = board::New(other);
  std::vector<uint8_t> foreign;
  ASSERT_EQ(board::Snapshot(*ob, state::Fingerprint(other), foreign), "");
  std::vector<uint8_t> own;
  ASSERT_EQ(board::Snapshot(c->machine().Board(), c->machine().Fingerprint(), own), "");
  own.resize(own.size() - 10);
  struct Case {
    std::vector<uint8_t> bytes;
    const char* toast;
  };
  for (const Case& k : {Case{foreign, "STATE 0 IS FOR OTHER ROMS"}, Case{own, "STATE 0 IS DAMAGED"}}) {
    std::filesystem::create_directories(file("states"));
    std::ofstream(file("states/state0.zst"), std::ios::binary)
        .write(reinterpret_cast<const char*>(k.bytes.data()), static_cast<std::streamsize>(k.bytes.size()));
    p.KeyDown(Key::F4);
    // The board as the update leaves it without the load: the same update without F4
    // cannot be run, so compare with the state just before and check the frame ran on.
    const uint64_t before = c->machine().Board().Frames;
    step();
    p.KeyUp(Key::F4);
    EXPECT_EQ(c->screen().toast(), k.toast);
    EXPECT_EQ(c->machine().Board().Frames, before + 1);
  }
}

// The toast stays short; the exact reason a state is refused goes to standard error. A
// slot that is not a file at all (a FIFO, a folder) is refused at once, never waited on.
TEST_F(States, ARefusedLoadSaysWhyOnStandardError) {
  make();
  std::vector<uint8_t> own;
  ASSERT_EQ(board::Snapshot(c->machine().Board(), c->machine().Fingerprint(), own), "");
  own.resize(own.size() - 10);
  std::filesystem::create_directories(file("states"));
  std::ofstream(file("states/state0.zst"), std::ios::binary)
      .write(reinterpret_cast<const char*>(own.data()), static_cast<std::streamsize>(own.size()));
  std::filesystem::create_directories(file("states/state1.zst"));
#ifndef _WIN32
  testing::Fifo fifo(file("states/state2.zst"));
  ASSERT_TRUE(fifo.Ok());
#endif
  struct Case {
    const char* toast;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"STATE 0 IS DAMAGED", "state0.zst: not loaded: the state file is shorter than its header says\n"},
      {"STATE 1 IS DAMAGED", "state1.zst: not loaded: is a folder, not a file\n"},
#ifndef _WIN32
      {"STATE 2 IS DAMAGED", "state2.zst: not loaded: is a pipe, not a file\n"},
#endif
  };
  for (const Case& k : cases) {
    ::testing::internal::CaptureStderr();
    tap(Key::F4);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->screen().toast(), k.toast);
    EXPECT_NE(err.find(k.reason), std::string::npos) << err;
    tap(Key::F7);
  }
  // Nothing was loaded: the frames ran on from where they were.
  EXPECT_EQ(c->machine().Board().Frames, 2 * cases.size());
#ifndef _WIN32
  EXPECT_FALSE(fifo.Waited());
#endif
}

// Ten hours of frames: the file is read and decoded whole.
TEST_F(States, AMovieOfTenHoursFits) {
  make();
  std::filesystem::create_directories(dir / "zandik");
  machine::movie m;
  m.Start.assign(1, state::Section{board::stateTag, {}});
  ASSERT_EQ(board::SaveState(c->machine().Board(), m.Start[0].Data), "");
  m.Frames.resize(10 * 3600 * 60);
  for (size_t i = 0; i < m.Frames.size(); ++i) m.Frames[i].In1 = static_cast<uint8_t>(i);
  const std::vector<uint8_t> bytes = machine::EncodeMovie(c->machine().Fingerprint(), m);
  const std::string path = file("long.zmv").string();
  ASSERT_EQ(persist::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     0644),
            "");
  std::string text;
  ASSERT_TRUE(persist::ReadFile(path, text, persist::StateFileLimit).Ok());
  const Result<machine::movie> back = machine::DecodeMovie(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), c->machine().Fingerprint(),
      c->machine().FileDigests());
  ASSERT_TRUE(back.Ok()) << back.Error().Text;
  EXPECT_EQ(back.Value().Frames, m.Frames);
}

TEST_F(States, LoadingNeverCountsAGameAndMarksItAssisted) {
  make();
  startGame();
  EXPECT_EQ(c->machine().Tracker().Life.Games, 1);
  tap(Key::F2);
  c->machine().Board().RAM[6] = 0;  // the game ends
  step();
  EXPECT_FALSE(c->machine().Tracker().Active);
  tap(Key::F4);
  EXPECT_EQ(c->screen().toast(), "STATE 0 LOADED");
  EXPECT_TRUE(c->machine().Tracker().Active);
  EXPECT_TRUE(c->machine().Tracker().Assisted);
  steps(5);
  EXPECT_EQ(c->machine().Tracker().Life.Games, 1);
}

TEST_F(States, RewindWalksBackSilentlyAndReplaysTheSame) {
  make();
  std::vector<std::vector<uint8_t>> seen;
  const Key moves[] = {Key::Up, Key::Down, Key::Z, Key::Digit1};
  for (int i = 0; i < 40; ++i) {
    const Key k = moves[i % 4];
    p.KeyDown(k);
    step();
    p.KeyUp(k);
    seen.push_back(boardBytes(c->machine().Board()));
  }
  p.KeyDown(Key::Backspace);
  for (int i = 1; i <= 12; ++i) {
    step();
    ASSERT_EQ(boardBytes(c->machine().Board()), seen[seen.size() - 1 - i]) << "step back " << i;
    EXPECT_EQ(c->screen().toast(), "REWIND");
  }
  p.KeyUp(Key::Backspace);
  for (int i = 0; i < 12; ++i) {
    const Key k = moves[(seen.size() - 12 + i) % 4];
    p.KeyDown(k);
    step();
    p.KeyUp(k);
    ASSERT_EQ(boardBytes(c->machine().Board()), seen[seen.size() - 12 + i]) << "frame " << i << " after the rewind";
  }
}

TEST_F(States, AMovieRecordedThroughTheKeysReplaysExactly) {
  make();
  steps(4);
  tap(Key::F9);
  EXPECT_EQ(c->screen().toast(), "RECORDING");
  const Key moves[] = {Key::Up, Key::Z, Key::Digit5, Key::Down, Key::F3};
  for (int i = 0; i < 50; ++i) {
    const Key k = moves[i % 5];
    p.KeyDown(k);
    step();
    p.KeyUp(k);
  }
  // The update that stops the recording runs a frame of its own, not recorded.
  const std::string end = c->machine().Hash();
  tap(Key::F9);
  EXPECT_EQ(c->screen().toast(), "MOVIE SAVED");
  ASSERT_FALSE(c->lastMovie().empty());
  std::string bytes;
  ASSERT_TRUE(persist::ReadFile(c->lastMovie().string(), bytes));

  // A fresh cabinet, with other things going on first, plays it to the same machine.
  auto c2 = std::move(c);
  make();
  steps(9);
  ASSERT_TRUE(c->playMovie(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())).Ok());
  // 51 frames were recorded: the update that began the recording and the 50 after it.
  steps(50);
  EXPECT_TRUE(c->machine().Playing());
  step();
  EXPECT_FALSE(c->machine().Playing());
  EXPECT_EQ(c->machine().Hash(), end);
}

}  // namespace
}  // namespace zandik::cabinet
