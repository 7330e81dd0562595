/*
 * Checks that every key and gamepad button has a unique, non-empty name, and that KeyNamed or
 * PadButtonNamed maps that name back to it. It also checks that key names have no capitals and
 * that lookups are exact, so other spellings find nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/names.h"

namespace zandik::platform {
namespace {

TEST(Names, EveryKeyAndButtonHasOneLowerCaseNameThatLeadsBack) {
  std::set<std::string_view> seen;
  for (int i = 0; i < keyCount; i++) {
    const auto k = static_cast<Key>(i);
    const std::string_view n = KeyName(k);
    ASSERT_FALSE(n.empty()) << i;
    EXPECT_EQ(KeyNamed(n), k) << n;
    EXPECT_TRUE(seen.insert(n).second) << n;
    for (char ch : n) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << n;
  }
  seen.clear();
  for (int i = 0; i < padButtonCount; i++) {
    const auto b = static_cast<PadButton>(i);
    const std::string_view n = PadButtonName(b);
    ASSERT_FALSE(n.empty()) << i;
    EXPECT_EQ(PadButtonNamed(n), b) << n;
    EXPECT_TRUE(seen.insert(n).second) << n;
  }
  // Key::Count is past the last key and has an empty name.
  EXPECT_EQ(KeyName(Key::Count), "");
  // Key::F12 exists, so this miss shows that lookup does not fold case; "RT" fails in the same
  // way, while "rt" succeeds.
  EXPECT_EQ(KeyNamed("F12"), std::nullopt);
  EXPECT_EQ(KeyNamed(""), std::nullopt);
  EXPECT_EQ(PadButtonNamed("RT"), std::nullopt);
  EXPECT_EQ(KeyNamed("rshift"), Key::RightShift);
  EXPECT_EQ(PadButtonNamed("rt"), PadButton::RightTrigger);
}

}  // namespace
}  // namespace zandik::platform
