// The gamepads read through the platform and the bindings (readPads) into the pad
// logic: sticks, buttons, several pads at once, pads without the standard layout.
#include <gtest/gtest.h>

#include <vector>

#include "cabinet/controls.h"
#include "platform/fake.h"

namespace zandik::cabinet {
namespace {

using machine::padState;
using platform::PadAxis;
using platform::PadButton;

class PadPoll : public ::testing::Test {
 protected:
  // One update's flags from every pad, with the built-in bindings.
  padState poll() {
    padExtra extra;
    return t.step(readPads(p, builtIn, extra));
  }
  platform::FakePlatform p;
  const controls builtIn = controls::builtIn();
  machine::padTracker t;
};

TEST_F(PadPoll, StickNeedsMoreThanHalfWay) {
  p.ConnectPad(1);
  struct Case {
    double x, y;
    bool left, right, up, down;
  };
  const Case cases[] = {
      {0.5, 0.5, false, false, false, false},     {-0.5, -0.5, false, false, false, false},
      {0.51, 0, false, true, false, false},       {-0.51, 0, true, false, false, false},
      {0, -0.75, false, false, true, false},      {0, 1, false, false, false, true},
  };
  for (const Case& c : cases) {
    p.SetPadAxis(1, PadAxis::LeftX, c.x);
    p.SetPadAxis(1, PadAxis::LeftY, c.y);
    padState s = poll();
    EXPECT_EQ((std::vector<bool>{s.left, s.right, s.up, s.down}),
              (std::vector<bool>{c.left, c.right, c.up, c.down}))
        << c.x << ", " << c.y;
  }
}

TEST_F(PadPoll, ButtonsMapToFlags) {
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::DpadLeft, true);
  p.SetPadButton(1, PadButton::RightFace, true);
  p.SetPadButton(1, PadButton::TopFace, true);
  padState s = poll();
  EXPECT_TRUE(s.left && s.cancel && s.fire && s.start2);
  EXPECT_FALSE(s.confirm || s.right || s.start1);
  p.SetPadButton(1, PadButton::RightFace, false);
  p.SetPadButton(1, PadButton::BottomFace, true);
  s = poll();
  EXPECT_TRUE(s.confirm && s.fire);
  EXPECT_FALSE(s.cancel);
}

TEST_F(PadPoll, TwoPadsActAsOne) {
  p.ConnectPad(1);
  p.ConnectPad(2);
  p.SetPadButton(1, PadButton::Select, true);
  p.SetPadButton(2, PadButton::Start, true);
  int quits = 0;
  for (int i = 0; i < 60; i++) quits += poll().quit;
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(t.connected);
}

TEST_F(PadPoll, NonStandardPadIsIgnored) {
  p.ConnectPad(7, /*standard=*/false);
  p.SetPadButton(7, PadButton::Start, true);
  p.SetPadAxis(7, PadAxis::LeftX, -1);
  EXPECT_EQ(poll(), padState{});
  EXPECT_FALSE(t.connected);
}

TEST_F(PadPoll, UnpluggedSelectCountsAsReleased) {
  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::Select, true);
  for (int i = 0; i < 5; i++) EXPECT_FALSE(poll().insertCoin);
  p.DisconnectPad(1);
  EXPECT_TRUE(poll().insertCoin);
  EXPECT_FALSE(t.connected);
}

}  // namespace
}  // namespace zandik::cabinet
