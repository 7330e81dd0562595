/*
 * Checks InputState, which collects key, mouse, touch and cursor events and makes them visible
 * only at Advance, one update at a time. Each script sends the same downs and ups to F11 and to
 * the mouse button and expects the same duration from both. A duration is the number of updates
 * the press has lasted so far. A press and release inside one gap is still reported for one
 * update.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zandik::platform {
namespace {

// One step of a script: the events before an update, as a string of
// 'd' (down) and 'u' (up), then the duration that update must report.
struct Case {
  const char* name;
  std::vector<std::string> events;
  std::vector<int> durations;
};

TEST(InputState, KeyDurationsCountUpdatesAndNeverLoseATap) {
  // In the last script, a release, press and release inside one gap counts as a fresh press:
  // duration 1 again, not 2, then 0.
  const Case cases[] = {
      {"held three updates", {"d", "", "", "u", ""}, {1, 2, 3, 0, 0}},
      {"tap between two updates", {"du", "", "du"}, {1, 0, 1}},
      {"release and press again between updates restarts", {"d", "", "ud", ""}, {1, 2, 1, 2}},
      {"auto-repeat downs do not restart", {"d", "d", "d"}, {1, 2, 3}},
      {"up without down", {"u", ""}, {0, 0}},
      {"release then tap again in one gap", {"d", "udu", ""}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    InputState in;
    for (size_t i = 0; i < c.events.size(); i++) {
      for (char e : c.events[i]) {
        // Key and mouse get every event, so one script tests both counters.
        if (e == 'd') in.KeyDown(Key::F11), in.MouseDown();
        if (e == 'u') in.KeyUp(Key::F11), in.MouseUp();
      }
      in.Advance();
      EXPECT_EQ(in.KeyDuration(Key::F11), c.durations[i]) << c.name << " update " << i;
      EXPECT_EQ(in.KeyHeld(Key::F11), c.durations[i] > 0) << c.name << " update " << i;
      EXPECT_EQ(in.MouseDuration(), c.durations[i]) << c.name << " update " << i;
      EXPECT_EQ(in.KeyDuration(Key::Escape), 0) << "other keys stay up";
    }
  }
}

TEST(InputState, ReleaseAllLetsGoOfHeldKeys) {
  InputState in;
  in.KeyDown(Key::Space);
  in.Advance();
  // ReleaseAll takes effect at the next Advance, after which Space reads as up.
  in.ReleaseAll();
  in.Advance();
  EXPECT_EQ(in.KeyDuration(Key::Space), 0);
}

TEST(InputState, TouchesBegunBelongToOneUpdateWithLatestPositions) {
  InputState in;
  in.TouchDown(7, {10, 20});
  in.TouchMove(7, {11, 21});
  in.TouchDown(8, {30, 40});
  in.TouchUp(8);  // a touch shorter than an update is still reported
  in.Advance();
  ASSERT_EQ(in.TouchesBegun().size(), 2u);
  // Touch 7 reports its latest position before the update, not where it began.
  EXPECT_EQ(in.TouchesBegun()[0], (Touch{7, {11, 21}}));
  EXPECT_EQ(in.TouchesBegun()[1], (Touch{8, {30, 40}}));
  in.TouchMove(7, {50, 50});
  in.Advance();
  // A touch that carries on is not reported as begun again.
  EXPECT_TRUE(in.TouchesBegun().empty());
}

TEST(InputState, CursorIsSampledAtTheUpdate) {
  InputState in;
  in.MoveCursor({5, 6});
  // Before Advance the cursor keeps its old value of 0, 0.
  EXPECT_EQ(in.Cursor(), (Point{0, 0}));
  in.Advance();
  EXPECT_EQ(in.Cursor(), (Point{5, 6}));
}

}  // namespace
}  // namespace zandik::platform
