// Run-ahead through the cabinet: the latency a game's own delay gives less the frames
// looked ahead, the key that cycles it, its file, and how it rests while
// fast-forwarding, rewinding and in the DIP editor.
#include <gtest/gtest.h>

#include "../support/delay_program.h"
#include "cabinet/overlay.h"
#include "cabinet/runahead.h"
#include "cabinet_fixture.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Cabinet> withRunAhead(platform::FakePlatform& p, const assets::ROMs& roms,
                                      const std::optional<fs::path>& dir, std::optional<int> n, bool classic = false) {
  Options o;
  o.Classic = classic;
  o.ConfigDir = dir;
  o.RunAhead = n;
  auto r = build(p, roms, o);
  EXPECT_TRUE(r.Ok()) << r.Error().Text;
  return r.Ok() ? std::move(r.Value()) : nullptr;
}

// The program shows fire k frames after reading it. Held from update u on, it first
// changes the shown picture k updates later without run-ahead, and max(k - n, 0)
// later with run-ahead n.
TEST_F(CabinetTest, LatencyIsTheGamesDelayLessTheRunAhead) {
  for (int k = 0; k <= 3; k++) {
    for (int n = 0; n <= machine::maxRunAhead; n++) {
      SCOPED_TRACE("delay " + std::to_string(k) + ", run-ahead " + std::to_string(n));
      roms = testing::DelayROMs(k);
      c = withRunAhead(p, roms, dir.Path(), n, true);
      ASSERT_TRUE(c);
      steps(5);
      draw();
      const std::vector<uint8_t> idle = c->shown()->Pix;
      p.KeyDown(Key::Z);
      int first = -1;
      for (int j = 0; j < 8; j++) {
        step();
        draw();
        const bool changed = c->shown()->Pix != idle;
        if (changed && first < 0) first = j;
        EXPECT_EQ(changed, first >= 0) << "update " << j << ": the change stays while fire is held";
      }
      p.KeyUp(Key::Z);
      EXPECT_EQ(first, std::max(k - n, 0));
      c.reset();
    }
  }
}

TEST(RunAheadOption, TakesOneDigitFromZeroToFour) {
  for (auto [text, want] : std::initializer_list<std::pair<std::string_view, std::optional<int>>>{
           {"0", 0}, {"1", 1}, {"4", 4}, {"5", std::nullopt}, {"9", std::nullopt}, {"-1", std::nullopt},
           {"02", std::nullopt}, {"+2", std::nullopt}, {" 2", std::nullopt}, {"2 ", std::nullopt},
           {"2.0", std::nullopt}, {"two", std::nullopt}, {"", std::nullopt}}) {
    EXPECT_EQ(parseRunAhead(text), want) << '"' << text << '"';
  }
  EXPECT_EQ(runAheadProblem("x"), "--run-ahead takes a number of frames from 0 to 4, not \"x\"");
  EXPECT_EQ(runAheadProblem(""), "--run-ahead takes a number of frames from 0 to 4");
}

// F8 goes 1, 2, 3, 4, off with a toast each time; the choice lands in runahead.json at
// once and comes back at the next start; settings.json never hears of it.
TEST_F(CabinetTest, TheKeyCyclesRunAheadAndTheFileRemembersIt) {
  make();
  tap(Key::L);  // a settings change, so that settings.json exists
  const std::string settings = read("settings.json");
  ASSERT_FALSE(settings.empty());
  EXPECT_FALSE(fs::exists(file("runahead.json"))) << "nothing is written before a choice";
  const char* toasts[] = {"RUN-AHEAD 1", "RUN-AHEAD 2", "RUN-AHEAD 3", "RUN-AHEAD 4", "RUN-AHEAD OFF"};
  for (int i = 0; i < 5; i++) {
    tap(Key::F8);
    const int n = (i + 1) % 5;
    EXPECT_EQ(c->machine().RunAhead(), n);
    EXPECT_EQ(c->screen().toast(), toasts[i]);
    EXPECT_EQ(read("runahead.json"), "{\n \"RunAhead\": " + std::to_string(n) + "\n}");
  }
  tap(Key::F8);
  tap(Key::F8);
  c->Close();
  EXPECT_EQ(read("settings.json"), settings);
  c.reset();
  make();
  EXPECT_EQ(c->machine().RunAhead(), 2);

  // The help lists it, and controls.json moves it like any other action.
  const std::vector<helpRow> rows = helpRows(c->bindings());
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [](const helpRow& r) { return r.label == "RUN-AHEAD" && r.keys == "F8"; }),
            rows.end());
  c.reset();
  std::ofstream(file("controls.json")) << R"({"keys": {"runahead": "r"}})";
  make();
  tap(Key::F8);
  EXPECT_EQ(c->machine().RunAhead(), 2);
  tap(Key::R);
  EXPECT_EQ(c->machine().RunAhead(), 3);
}

TEST_F(CabinetTest, TheRunAheadFileIsReadLeniently) {
  struct Case {
    const char* text;
    int want;
  };
  const Case cases[] = {
      {R"({"RunAhead": 3})", 3},          {R"({"runahead": 2, "other": true})", 2},
      {R"({"RunAhead": 5})", 0},          {R"({"RunAhead": -1})", 0},
      {R"({"RunAhead": "2"})", 0},        {R"({"RunAhead": 2.5})", 0},
      {R"({"RunAhead": 1e300})", 0},      {R"({"RunAhead": 2, "RunAhead": 9})", 0},
      {"[2]", 0},                         {"not JSON at all", 0},
      {"", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    fs::create_directories(dir / "zandik");
    std::ofstream(file("runahead.json"), std::ios::trunc) << k.text;
    make();
    EXPECT_EQ(c->machine().RunAhead(), k.want);
    c.reset();
  }

  // The command line wins over the file, and its choice is remembered at the end.
  std::ofstream(file("runahead.json"), std::ios::trunc) << R"({"RunAhead": 3})";
  c = withRunAhead(p, roms, dir.Path(), 1);
  EXPECT_EQ(c->machine().RunAhead(), 1);
  c->Close();
  EXPECT_EQ(read("runahead.json"), "{\n \"RunAhead\": 1\n}");
  c.reset();

  // Without a configuration folder the key still works and nothing is written.
  c = withRunAhead(p, roms, std::nullopt, std::nullopt);
  tap(Key::F8);
  EXPECT_EQ(c->machine().RunAhead(), 1);
  EXPECT_EQ(c->screen().toast(), "RUN-AHEAD 1");
  c->Close();
}

// Fast-forward shows the newest of its frames and rewind the committed past, the
// editor covers the picture: run-ahead rests in all three and comes back after them.
// A paused game keeps the picture it looked ahead to, and frame advance looks ahead.
TEST_F(CabinetTest, RunAheadRestsWhileFastForwardingRewindingAndInTheEditor) {
  c = withRunAhead(p, roms, dir.Path(), 2);
  auto ahead = [&] { return c->machine().ShownAhead(); };
  steps(3);
  EXPECT_EQ(ahead(), 2);
  p.KeyDown(Key::RightShift);
  step();
  EXPECT_GT(c->comfort().frames(), 1);
  EXPECT_EQ(ahead(), 0) << "fast-forward";
  p.KeyUp(Key::RightShift);
  step();
  EXPECT_EQ(ahead(), 2);
  p.KeyDown(Key::Backspace);
  step();
  EXPECT_EQ(ahead(), 0) << "rewind";
  p.KeyUp(Key::Backspace);
  step();
  EXPECT_EQ(ahead(), 2);
  tap(Key::Pause);
  steps(2);
  EXPECT_EQ(ahead(), 2) << "paused";
  tap(Key::F10);
  EXPECT_EQ(c->comfort().frames(), 1);
  EXPECT_EQ(ahead(), 2) << "frame advance";
  tap(Key::Pause);
  tap(Key::Tab);
  ASSERT_TRUE(c->editorOpen());
  EXPECT_EQ(ahead(), 0) << "the editor";
  tap(Key::Tab);
  EXPECT_EQ(ahead(), 2);
}

}  // namespace
}  // namespace zandik::cabinet
