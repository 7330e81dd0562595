// The binding table and controls.json: what each kind of file gives, and the
// cabinet playing by it.
#include "cabinet/controls.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "../support/fifo.h"
#include "cabinet_fixture.h"

namespace zandik::cabinet {
namespace {

using platform::Key;
using platform::PadButton;

keyList keys(std::initializer_list<Key> ks) {
  keyList l;
  for (Key k : ks) l.add(k);
  return l;
}

uint32_t buttons(std::initializer_list<PadButton> bs) {
  uint32_t m = 0;
  for (PadButton b : bs) m |= uint32_t{1} << static_cast<unsigned>(b);
  return m;
}

TEST(Controls, FilesTable) {
  struct Case {
    std::string name, text;
    bool unreadable;
    size_t problems;
    // Entries that differ from the built-in table.
    std::vector<std::pair<act, keyList>> keys;
    std::vector<std::pair<padRole, uint32_t>> pad;
  };
  const Case cases[] = {
      {"empty object", "{}", false, 0, {}, {}},
      {"valid",
       R"({"keys": {"fire": ["x", "SPACE"], "pause": "p"}, "pad": {"confirm": "b", "cancel": ["a"]}})",
       false,
       0,
       // p now pauses, so it no longer toggles statistics mode.
       {{act::Fire, keys({Key::X, Key::Space})}, {act::Pause, keys({Key::P})}, {act::Plus, keys({})}},
       {{padRole::Confirm, buttons({PadButton::RightFace})}, {padRole::Cancel, buttons({PadButton::BottomFace})}}},
      {"a wrong key name", R"({"keys": {"fire": ["x", "kz"], "coin": "c"}})", false, 1,
       {{act::Coin, keys({Key::C})}}, {}},
      {"a duplicate binding", R"({"keys": {"fire": "x", "coin": ["4", "x"]}})", false, 1,
       {{act::Fire, keys({Key::X})}}, {}},
      {"a key given twice in one entry", R"({"keys": {"fire": ["x", "x"]}})", false, 1, {}, {}},
      {"a duplicate pad button", R"({"pad": {"pause": "x", "fastforward": "x"}})", false, 1,
       {}, {{padRole::Pause, buttons({PadButton::LeftFace})}, {padRole::Start2, buttons({PadButton::TopFace})}}},
      {"unknown action, role and section", R"({"keys": {"jump": "j"}, "pad": {"jump": "a"}, "mouse": {}})", false,
       3, {}, {}},
      {"values of the wrong type", R"({"keys": {"fire": 5, "coin": [1]}, "pad": {"confirm": null}, "keys2": 1})",
       false, 4, {}, {}},
      {"an empty list unbinds", R"({"keys": {"quit": []}})", false, 0, {{act::Quit, keys({})}}, {}},
      {"not JSON at all", "fire = x", true, 0, {}, {}},
      {"JSON but no object", "[1, 2]", true, 0, {}, {}},
      {"cut off", R"({"keys": {"fire": "x")", true, 0, {}, {}},
      // Given twice, the first entry or section holds and the repeat is a problem.
      {"an action given twice", R"({"keys": {"fire": "x", "Fire": "c"}})", false, 1,
       {{act::Fire, keys({Key::X})}}, {}},
      {"a role given twice", R"({"pad": {"confirm": "b", "confirm": "x"}})", false, 1, {},
       {{padRole::Confirm, buttons({PadButton::RightFace})}, {padRole::Cancel, buttons({})}}},
      {"a section given twice", R"({"keys": {"fire": "x"}, "KEYS": {"coin": "c", "fire": "v"}})", false, 1,
       {{act::Fire, keys({Key::X})}}, {}},
      {"a byte order mark", "\xEF\xBB\xBF{\"keys\": {\"fire\": \"x\"}}", false, 0, {{act::Fire, keys({Key::X})}},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const controlsRead r = decodeControls(k.text);
    EXPECT_EQ(r.unreadable, k.unreadable);
    EXPECT_EQ(r.problems.size(), k.problems) << (r.problems.empty() ? "" : r.problems.front());
    controls want = controls::builtIn();
    for (const auto& [a, l] : k.keys) want.keys[static_cast<size_t>(a)] = l;
    for (const auto& [role, m] : k.pad) want.pad[static_cast<size_t>(role)] = m;
    EXPECT_TRUE(r.c == want);
  }
}

TEST(Controls, ProblemsNameTheEntryAndWhatIsWrong) {
  const controlsRead r = decodeControls(R"({"keys": {"fire": "kz", "coin": "z"}})");
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0], "keys.fire: no key called \"kz\"");
  // z is free again for coin: the fire entry that named it was not used.
  EXPECT_EQ(r.c.of(act::Coin), keys({Key::Z}));
  EXPECT_EQ(r.c.of(act::Fire), keys({Key::Space, Key::LeftControl}));
}

TEST(Controls, ProblemsShowNamesSafely) {
  const std::string longName(200, 'k');
  const controlsRead r = decodeControls("{\"keys\": {\"fi\\u001b[2Jre\": \"x\", \"" + longName +
                                        "\": \"x\", \"fire\": \"\\u0007\"}, \"pad\\n\": {}, \"Keys\": {}}");
  EXPECT_EQ(r.problems, (std::vector<std::string>{
                            "keys.fi\\x1B[2Jre: no such action",
                            "keys." + std::string(64, 'k') + "...: no such action",
                            "keys.fire: no key called \"\\x07\"",
                            "pad\\n: no such section (keys or pad)",
                            "Keys: the section is given twice",
                        }));
}

// A file of tens of thousands of entries reads whole: each is looked at once.
TEST(Controls, AHugeFileIsReadEntryByEntry) {
  std::string text = "{\"keys\": {\"fire\": \"x\"";
  for (int i = 0; i < 80000; ++i) text += i % 2 ? ", \"fire\": \"c\"" : ", \"a" + std::to_string(i) + "\": \"c\"";
  text += "}, \"pad\": {\"confirm\": \"b\"}}";
  const controlsRead r = decodeControls(text);
  ASSERT_EQ(r.problems.size(), 80000u);
  EXPECT_EQ(r.problems[0], "keys.a0: no such action");
  EXPECT_EQ(r.problems[1], "keys.fire: the action is bound twice");
  EXPECT_EQ(r.c.of(act::Fire), keys({Key::X}));
  EXPECT_EQ(r.c.of(padRole::Confirm), buttons({PadButton::RightFace}));
}

TEST(Controls, BuiltInTableIsTheCabinetsLayout) {
  const controls c = controls::builtIn();
  EXPECT_EQ(c.of(act::Fire), keys({Key::Z, Key::Space, Key::LeftControl}));
  EXPECT_EQ(c.of(act::Quit), keys({Key::Escape}));
  EXPECT_EQ(c.of(padRole::Start2), buttons({PadButton::LeftFace, PadButton::TopFace}));
  // No key or button serves two actions or roles.
  std::array<int, platform::keyCount> uses{};
  for (const keyList& l : c.keys) {
    for (size_t i = 0; i < l.n; i++) uses[static_cast<size_t>(l.k[i])]++;
  }
  EXPECT_LE(*std::max_element(uses.begin(), uses.end()), 1);
  uint32_t seen = 0;
  for (uint32_t m : c.pad) {
    EXPECT_EQ(seen & m, 0u);
    seen |= m;
  }
  for (size_t i = 0; i < actCount; i++) EXPECT_FALSE(actName(static_cast<act>(i)).empty());
}

// The README's complete example spells out the built-in table, entry for entry.
TEST(Controls, ReadmeExampleIsTheBuiltInTable) {
  std::ifstream in(std::string(ZANDIK_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const size_t section = readme.find("controls.json");
  const size_t start = readme.find("```json\n", section);
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("```", start + 8);
  const controlsRead r = decodeControls(readme.substr(start + 8, end - start - 8));
  EXPECT_FALSE(r.unreadable);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_TRUE(r.c == controls::builtIn());
  // Every action and role is in it.
  auto member = [](std::string_view name) {
    std::string m(1, '"');
    m.append(name);
    m.append("\":");
    return m;
  };
  for (size_t i = 0; i < actCount; i++) {
    EXPECT_NE(readme.find(member(actName(static_cast<act>(i))), start), std::string::npos);
  }
  for (size_t i = 0; i < padRoleCount; i++) {
    EXPECT_NE(readme.find(member(padRoleName(static_cast<padRole>(i))), start), std::string::npos);
  }
}

TEST_F(CabinetTest, NoControlsFileMeansTheBuiltInTableAndNoMessage) {
  ::testing::internal::CaptureStderr();
  make();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(c->bindings() == controls::builtIn());
  EXPECT_EQ(c->screen().toastLeft(), 0);
}

TEST_F(CabinetTest, ControlsFilePlaysAndItsProblemsAreToldOnce) {
  std::filesystem::create_directories(dir / "zandik");
  std::ofstream(file("controls.json")) << R"({"keys": {"fire": "x", "coin": "nokey"}, "pad": {"confirm": "y"}})";
  ::testing::internal::CaptureStderr();
  make();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("keys.coin: no key called \"nokey\""), std::string::npos) << err;
  EXPECT_EQ(c->screen().toast(), "CONTROLS.JSON PARTLY IGNORED");
  steps(static_cast<int>(toastUpdates));
  EXPECT_EQ(c->screen().toastLeft(), 0);

  p.KeyDown(Key::X);
  step();
  EXPECT_EQ(c->machine().Board().In1, 0xEF);
  p.KeyUp(Key::X);
  p.KeyDown(Key::Z);  // given away by the file
  step();
  EXPECT_EQ(c->machine().Board().In1, 0xFF);
  p.KeyUp(Key::Z);
  tap(Key::Digit5);  // the coin entry was unusable: the built-in key
  EXPECT_EQ(c->machine().Board().In0 & 0x01, 0);

  p.ConnectPad(1);
  p.SetPadButton(1, PadButton::TopFace, true);
  step();
  EXPECT_EQ(c->machine().Board().In1, 0xEF);  // top face fires now ...
  EXPECT_EQ(c->machine().Board().In0 & 0x10, 0x10);  // ... and no longer starts player 2
}

TEST_F(CabinetTest, ManyProblemsAreCountedAfterTheFirstFew) {
  std::filesystem::create_directories(dir / "zandik");
  std::string text = "{\"keys\": {";
  for (size_t i = 0; i < maxControlsProblemsShown + 7; ++i) text += (i ? ", \"a" : "\"a") + std::to_string(i) + "\": 1";
  std::ofstream(file("controls.json")) << text << "}}";
  ::testing::internal::CaptureStderr();
  make();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("keys.a49: no such action"), std::string::npos) << err;
  EXPECT_EQ(err.find("keys.a50:"), std::string::npos) << err;
  EXPECT_NE(err.find("zandik: controls.json: 7 more entries cannot be used either\n"), std::string::npos) << err;
  EXPECT_EQ(c->screen().toast(), "CONTROLS.JSON PARTLY IGNORED");
}

#ifndef _WIN32
// Configuration files that are FIFOs: start-up goes on at once with what is built in,
// and says why on standard error.
TEST_F(CabinetTest, ConfigurationFilesThatAreNotFilesAreSkipped) {
  std::filesystem::create_directories(dir / "zandik");
  testing::Fifo settings(file("settings.json")), stats(file("stats.json")), bindings(file("controls.json")),
      ahead(file("runahead.json"));
  ASSERT_TRUE(settings.Ok() && stats.Ok() && bindings.Ok() && ahead.Ok());
  ::testing::internal::CaptureStderr();
  make();
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char* line : {"zandik: settings.json is a pipe, not a file; the defaults apply\n",
                           "zandik: stats.json is a pipe, not a file; counting starts from zero\n",
                           "zandik: controls.json is a pipe, not a file; the usual controls apply\n",
                           "zandik: runahead.json is a pipe, not a file; run-ahead is off\n"}) {
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
  EXPECT_EQ(c->screen().toast(), "CONTROLS.JSON IGNORED");
  EXPECT_TRUE(c->bindings() == controls::builtIn());
  EXPECT_EQ(c->view(), 0);
  EXPECT_EQ(c->machine().RunAhead(), 0);
  EXPECT_FALSE(settings.Waited() || stats.Waited() || bindings.Waited() || ahead.Waited());
}
#endif

TEST_F(CabinetTest, UnreadableControlsFileIsToldAndIgnored) {
  std::filesystem::create_directories(dir / "zandik");
  std::ofstream(file("controls.json")) << "fire = x";
  ::testing::internal::CaptureStderr();
  make();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("controls.json"), std::string::npos);
  EXPECT_EQ(c->screen().toast(), "CONTROLS.JSON IGNORED");
  EXPECT_TRUE(c->bindings() == controls::builtIn());
}

}  // namespace
}  // namespace zandik::cabinet
