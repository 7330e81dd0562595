// The real program in a real window on a virtual X server, driven by real
// key events. Skipped when no X server can be started here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "romzip.h"
#include "xserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace zandik::testx;

class Smoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xdotool_ = FindProgram("xdotool");
    if (xdotool_) server_ = std::make_unique<Xvfb>();
    if (server_) display_ = server_->Display();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "no virtual X server (Xvfb and xdotool) could be started";
    dir_ = fs::path(ZANDIK_BINARY_DIR) / "tests" / "app" / "smoke" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    env_ = {"DISPLAY=" + display_,          "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy",        "HOME=" + (dir_ / "home").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "home" / ".config").string(),
            // Under the sanitizers, the system's desktop-bus library keeps a
            // buffer to the end that leak checking would report; any other
            // finding still ends the program with a status no test expects.
            "ASAN_OPTIONS=detect_leaks=0:exitcode=86"};
  }

  // Waits for a window with exactly this title; its id, or empty.
  std::string waitWindow(const std::string& title, pid_t app) {
    std::string pattern = "^";
    pattern += title;
    pattern += '$';
    const auto until = Clock::now() + 15s;
    while (Clock::now() < until) {
      auto out = Capture({*xdotool_, "search", "--onlyvisible", "--name", pattern}, env_);
      if (out && !out->empty()) return out->substr(0, out->find('\n'));
      if (WaitExit(app, 0ms)) return {};
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // Focuses the window and presses Escape until the program exits.
  std::optional<int> escapeUntilExit(const std::string& win, pid_t app) {
    const auto until = Clock::now() + 15s;
    while (Clock::now() < until) {
      Capture({*xdotool_, "windowfocus", win}, env_);
      Capture({*xdotool_, "key", "Escape"}, env_);
      if (auto st = WaitExit(app, 500ms)) return st;
    }
    return std::nullopt;
  }

  std::string program() const { return (fs::path(ZANDIK_BINARY_DIR) / "app" / "zandik" / "zandik").string(); }

  static inline std::optional<std::string> xdotool_;
  static inline std::unique_ptr<Xvfb> server_;
  static inline std::string display_;
  fs::path dir_;
  std::vector<std::string> env_;
};

TEST_F(Smoke, ROMProblemWindowExitsWithOneOnEscape) {
  const pid_t app = Spawn({program(), (dir_ / "absent.zip").string()}, env_, -1, -1, true);
  ASSERT_GT(app, 0);
  const std::string win = waitWindow("Zandik - ROM problem", app);
  if (win.empty()) {
    Stop(app);
    FAIL() << "the ROM problem window did not appear";
  }
  const auto st = escapeUntilExit(win, app);
  if (!st) Stop(app);
  EXPECT_EQ(st, std::optional<int>(1));
}

TEST_F(Smoke, MainWindowOpensAndEscapeQuitsWithZero) {
  ASSERT_TRUE(zandik::testzip::WriteROMSet((dir_ / "zandik.zip").string()));
  const pid_t app = Spawn({program(), (dir_ / "zandik.zip").string()}, env_, -1, -1, true);
  ASSERT_GT(app, 0);
  const std::string win = waitWindow("Zandik", app);
  if (win.empty()) {
    Stop(app);
    FAIL() << "the main window did not appear";
  }
  const auto st = escapeUntilExit(win, app);
  if (!st) Stop(app);
  EXPECT_EQ(st, std::optional<int>(0));
}

}  // namespace
