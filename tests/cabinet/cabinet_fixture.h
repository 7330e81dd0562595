// A cabinet on the scripted platform, with a scratch configuration folder and a ROM
// set of zeros: both processors run NOPs, the picture is black and the sound silent,
// so every effect a test sees comes from the cabinet itself.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "../assets/zip_writer.h"
#include "cabinet/cabinet.h"
#include "platform/fake.h"

namespace zandik::cabinet {

using platform::Key;
using platform::PadButton;

class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override { p.SetWindowSize(1194, 672); }

  // Builds the cabinet; a test may write settings first. A clock given times
  // fast-forward instead of the steady clock.
  void make(bool classic = false, bool plus = false, bool embedded = false, std::function<int64_t()> clock = {}) {
    Options o{.Classic = classic, .Plus = plus, .Embedded = embedded, .ConfigDir = dir.Path()};
    if (clock) o.Clock = std::move(clock);
    auto r = build(p, roms, o);
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    c = std::move(r.Value());
  }

  platform::Status step() { return p.Step(*c); }
  void steps(int n) {
    for (int i = 0; i < n; i++) step();
  }
  // One update with key pressed in it and released after.
  platform::Status tap(Key k) {
    p.KeyDown(k);
    platform::Status s = step();
    p.KeyUp(k);
    return s;
  }
  void draw() { p.DrawFrame(*c); }

  // Puts the pointer over canvas point (x, y) of the last draw.
  void pointAt(int x, int y) {
    const placement& at = c->screen().placed();
    p.MoveCursor(static_cast<int>(at.X + (x + 0.5) * at.K), static_cast<int>(at.Y + (y + 0.5) * at.K));
  }
  // Into a view by the keys a player would press: the editor closed, the landscape
  // (0) or classic (1) view, then the editor opened when asked; then updates until no
  // toast is left.
  void showView(int view, bool editor) {
    if (c->editorOpen()) tap(Key::Tab);
    if (c->view() != view) tap(Key::L);
    if (editor) tap(Key::Tab);
    while (c->screen().toastLeft() > 0) step();
  }
  void click() {
    p.MouseDown();
    step();
    p.MouseUp();
  }

  std::filesystem::path file(const std::string& name) const { return dir / "zandik" / name; }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void writeSettingsText(const std::string& text) {
    std::filesystem::create_directories(dir / "zandik");
    std::ofstream(file("settings.json")) << text;
  }
  // Makes the game code's "playing" byte say a game is on; the tracker sees it at the
  // end of the next update.
  void startGame() {
    c->machine().Board().RAM[6] = 1;
    step();
    ASSERT_TRUE(c->machine().Tracker().Active);
  }

  platform::FakePlatform p;
  assets::ROMs roms;
  testing::TempDir dir;
  std::unique_ptr<Cabinet> c;
};

}  // namespace zandik::cabinet
