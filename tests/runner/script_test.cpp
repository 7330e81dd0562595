/*
 * Checks the test runner's script parser. Each line holds an update number, a command word and its
 * arguments; # comments, blank lines, CRLF endings and leading spaces are allowed. The parsed
 * commands come back ordered by update.
 */
#include "script.h"

#include <gtest/gtest.h>

namespace zandik::runner {
namespace {

using platform::Key;
using platform::PadAxis;
using platform::PadButton;
using V = Command::Verb;

TEST(Script, ReadsEveryCommandInUpdateOrderKeepingFileOrderWithinAnUpdate) {
  // Updates 60, 90, 80, 90, 90, 100, 100, 100, 120 and 5 sort to 5, 60, 80, 90, 90, 90, 100, 100,
  // 100 and 120. The three 90s and the three 100s keep their file order, and the comment and blank
  // lines add no command.
  const Parsed p = ParseScript(
      "# a coin and a start\n"
      "  60 key 5   # the coin\n"
      "\n"
      "90 down 1\r\n"
      "80 pad select\n"
      "90 axis ly -0.75\n"
      "90 up 1\n"
      "100 pointer 40 612\n"
      "100 click\n"
      "100 touch -3 7\n"
      "120 shot out/a.png\n"
      "5 paddown dleft");
  ASSERT_EQ(p.Error, "");
  const auto& c = p.S.Commands;
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].At, 5);
  EXPECT_EQ(c[0].What, V::PadDown);
  EXPECT_EQ(c[0].B, PadButton::DpadLeft);
  EXPECT_EQ(c[1].What, V::Key);
  EXPECT_EQ(c[1].K, Key::Digit5);
  EXPECT_EQ(c[2].B, PadButton::Select);
  // Update 90 in file order: down, axis, up.
  EXPECT_EQ(c[3].What, V::Down);
  EXPECT_EQ(c[4].What, V::Axis);
  EXPECT_EQ(c[4].A, PadAxis::LeftY);
  EXPECT_DOUBLE_EQ(c[4].Value, -0.75);
  EXPECT_EQ(c[5].What, V::Up);
  EXPECT_EQ(c[5].K, Key::Digit1);
  EXPECT_EQ(c[6].What, V::Pointer);
  EXPECT_EQ(c[6].X, 40);
  EXPECT_EQ(c[6].Y, 612);
  EXPECT_EQ(c[7].What, V::Click);
  EXPECT_EQ(c[8].What, V::Touch);
  EXPECT_EQ(c[8].X, -3);
  EXPECT_EQ(c[9].Path, "out/a.png");
}

TEST(Script, NamesEveryKeyTheCabinetReads) {
  for (const char* k : {"escape", "tab", "enter", "space", "lctrl", "up", "down", "left", "right", "1", "2", "5", "6",
                        "z", "l", "p", "f3", "f11", "f1", "f2", "f4", "f6", "f7", "f9", "f10", "f12", "pause",
                        "backspace", "rshift"}) {
    // Key names are matched exactly and in lowercase, so the capitalised "Escape" finds nothing.
    EXPECT_TRUE(KeyNamed(k).has_value()) << k;
  }
  EXPECT_FALSE(KeyNamed("Escape").has_value());
  EXPECT_EQ(PadButtonNamed("b"), PadButton::RightFace);
  EXPECT_EQ(PadButtonNamed("rs"), PadButton::RightStick);
}

TEST(Script, RejectsTheFirstBadLineWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"10 key 5\nten key 5\n", "line 2: expected an update number, not \"ten\""},
      {"-1 key 5", "line 1: expected an update number, not \"-1\""},
      {"7", "line 1: a command is missing after the update number"},
      {"7 jump", "line 1: unknown command \"jump\""},
      {"7 key", "line 1: \"key\" takes 1 word(s)"},
      {"7 click now", "line 1: \"click\" takes 0 word(s)"},
      {"7 key shift", "line 1: unknown key \"shift\""},  // only lshift and rshift
      {"7 pad start2", "line 1: unknown pad button \"start2\""},
      {"7 axis rx 0", "line 1: unknown axis \"rx\" (lx or ly)"},
      {"7 axis lx 1.5", "line 1: an axis value runs from -1 to 1"},
      {"7 pointer 3 y", "line 1: expected a window position x y"},
  };
  for (const Case& c : cases) {
    const Parsed p = ParseScript(c.text);
    EXPECT_EQ(p.Error, c.error) << c.text;
    // An error leaves no commands at all, not even those parsed from the lines before it.
    EXPECT_TRUE(p.S.Commands.empty()) << c.text;
  }
}

}  // namespace
}  // namespace zandik::runner
