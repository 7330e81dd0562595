/*
 * Runs child processes for display tests with bounded waits. FindProgram resolves a full path.
 * Spawn forks and execs it with a merged environment and chosen descriptors. WaitExit polls for
 * the child's end, and Stop escalates from SIGTERM to SIGKILL. Capture and Xvfb read a child's
 * output through a pipe under a deadline; Xvfb learns its display number from the server and stops
 * it when destroyed.
 */
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace zandik::testx {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, only these two directories are searched. The <= test also tries an empty last
  // segment, left by a trailing colon, as the bare name relative to the working directory.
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

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd, int keepFd,
            bool keepStderr) {
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string kv = *e;
    bool replaced = false;
    for (const std::string& o : env) {
      // An inherited entry is dropped when its NAME= prefix matches an override, which is appended
      // below instead.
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
  // Every descriptor from 3 to 1023 except keepFd is closed, so the child holds no pipe ends of
  // this process; keepFd carries Xvfb's -displayfd pipe.
  for (int fd = 3; fd < 1024; fd++) {
    if (fd != keepFd) close(fd);
  }
  // execve does no PATH search, so argv[0] must be a full path such as FindProgram returns; a
  // failed exec exits with 127.
  execve(av[0], av.data(), ev.data());
  _exit(127);
}

std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    int st = 0;
    const pid_t r = waitpid(pid, &st, WNOHANG);
    // A child killed by SIGKILL (9) reports 137; -1 means waitpid itself failed.
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (r < 0) return -1;
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Stop(pid_t pid) {
  // kill with pid 0 or -1 would signal the whole group or every permitted process, so an Xvfb that
  // never started (pid_ -1) is skipped.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!WaitExit(pid, 3s)) {
    kill(pid, SIGKILL);
    WaitExit(pid, 3s);
  }
}

std::optional<std::string> Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = Spawn(argv, env, fds[1]);
  // The parent's write end is closed so that read returns 0 once the child closes its side.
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
  if (!WaitExit(pid, 2s)) {
    Stop(pid);
    return std::nullopt;
  }
  return out;
}

Xvfb::Xvfb() {
  const auto xvfb = FindProgram("Xvfb");
  if (!xvfb) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = Spawn({*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                "-noreset"},
               {}, -1, fds[1]);
  close(fds[1]);
  // The server writes its display number once it accepts connections.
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
  if (num.find('\n') == std::string::npos) {
    Stop(pid_);
    // Reset so that the destructor's Stop does nothing.
    pid_ = -1;
    return;
  }
  // For example, a reply of 5 and a newline gives the display ":5".
  num.resize(num.find('\n'));
  display_ = std::string(1, ':') + num;
}

Xvfb::~Xvfb() { Stop(pid_); }

}  // namespace zandik::testx
