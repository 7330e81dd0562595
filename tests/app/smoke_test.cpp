// The real program in a real window on a virtual X server, driven by real
// key events. Skipped when no X server can be started here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "romzip.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    const fs::path p = fs::path(rest.substr(start, end - start)) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
    start = end + 1;
  }
  return std::nullopt;
}

// Starts argv with the environment plus `env` overrides; stdout to outFd
// (or /dev/null), stderr to /dev/null unless keepStderr; keepFd stays open.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd = -1,
            int keepFd = -1, bool keepStderr = false) {
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string kv = *e;
    bool replaced = false;
    for (const std::string& o : env) {
      if (kv.substr(0, kv.find('=') + 1) == o.substr(0, o.find('=') + 1)) replaced = true;
    }
    if (!replaced) envs.push_back(kv);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> av, ev;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const auto& e : envs) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);

  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(outFd >= 0 ? outFd : devnull, 1);
  if (!keepStderr) dup2(devnull, 2);
  for (int fd = 3; fd < 1024; fd++) {
    if (fd != keepFd) close(fd);
  }
  execve(av[0], av.data(), ev.data());
  _exit(127);
}

// The exit status, or nothing if the process still runs after the timeout.
std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    int st = 0;
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (r < 0) return -1;
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!waitExit(pid, 3s)) {
    kill(pid, SIGKILL);
    waitExit(pid, 3s);
  }
}

// Runs a short helper command and returns its standard output.
std::optional<std::string> capture(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = spawn(argv, env, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[256];
  const auto until = Clock::now() + 5s;
  for (;;) {
    pollfd pf{fds[0], POLLIN, 0};
    if (poll(&pf, 1, 100) > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    if (Clock::now() > until) break;
  }
  close(fds[0]);
  if (!waitExit(pid, 2s)) {
    stop(pid);
    return std::nullopt;
  }
  return out;
}

class Smoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = findProgram("Xvfb");
    xdotool_ = findProgram("xdotool");
    if (!xvfb_ || !xdotool_) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = spawn({*xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten",
                     "tcp", "-noreset"},
                    {}, -1, fds[1]);
    close(fds[1]);
    std::string num;
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until && num.find('\n') == std::string::npos) {
      pollfd pf{fds[0], POLLIN, 0};
      if (poll(&pf, 1, 100) > 0) {
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        num.append(c, static_cast<size_t>(n));
      }
    }
    close(fds[0]);
    if (num.empty() || num.find('\n') == std::string::npos) {
      stop(server_);
      server_ = -1;
      return;
    }
    display_ = ":";
    display_.append(num, 0, num.find('\n'));
  }
  static void TearDownTestSuite() {
    stop(server_);
    server_ = -1;
  }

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
      auto out = capture({*xdotool_, "search", "--onlyvisible", "--name", pattern}, env_);
      if (out && !out->empty()) return out->substr(0, out->find('\n'));
      if (waitExit(app, 0ms)) return {};
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // Focuses the window and presses Escape until the program exits.
  std::optional<int> escapeUntilExit(const std::string& win, pid_t app) {
    const auto until = Clock::now() + 15s;
    while (Clock::now() < until) {
      capture({*xdotool_, "windowfocus", win}, env_);
      capture({*xdotool_, "key", "Escape"}, env_);
      if (auto st = waitExit(app, 500ms)) return st;
    }
    return std::nullopt;
  }

  std::string program() const { return (fs::path(ZANDIK_BINARY_DIR) / "app" / "zandik" / "zandik").string(); }

  static inline std::optional<std::string> xvfb_, xdotool_;
  static inline pid_t server_ = -1;
  static inline std::string display_;
  fs::path dir_;
  std::vector<std::string> env_;
};

TEST_F(Smoke, ROMProblemWindowExitsWithOneOnEscape) {
  const pid_t app = spawn({program(), (dir_ / "absent.zip").string()}, env_, -1, -1, true);
  ASSERT_GT(app, 0);
  const std::string win = waitWindow("Zandik - ROM problem", app);
  if (win.empty()) {
    stop(app);
    FAIL() << "the ROM problem window did not appear";
  }
  const auto st = escapeUntilExit(win, app);
  if (!st) stop(app);
  EXPECT_EQ(st, std::optional<int>(1));
}

TEST_F(Smoke, MainWindowOpensAndEscapeQuitsWithZero) {
  ASSERT_TRUE(zandik::testzip::WriteROMSet((dir_ / "zandik.zip").string()));
  const pid_t app = spawn({program(), (dir_ / "zandik.zip").string()}, env_, -1, -1, true);
  ASSERT_GT(app, 0);
  const std::string win = waitWindow("Zandik", app);
  if (win.empty()) {
    stop(app);
    FAIL() << "the main window did not appear";
  }
  const auto st = escapeUntilExit(win, app);
  if (!st) stop(app);
  EXPECT_EQ(st, std::optional<int>(0));
}

}  // namespace
