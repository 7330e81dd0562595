// Helpers for tests that need a real X display: a private virtual X server
// and child processes with timeouts, so that no test can hang.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zandik::testx {

// The full path of a program on PATH.
std::optional<std::string> FindProgram(const std::string& name);

// Starts argv with this process's environment plus the `env` overrides
// ("NAME=value"). Standard output goes to outFd (or /dev/null), standard error
// to /dev/null unless keepStderr; keepFd stays open in the child.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd = -1,
            int keepFd = -1, bool keepStderr = false);

// The exit status (128 + signal for a killed process), or nothing if the
// process still runs after the timeout.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout);

// Ends a child: SIGTERM, then SIGKILL if it lingers.
void Stop(pid_t pid);

// Runs a short helper program; its standard output, or nothing on a timeout.
std::optional<std::string> Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// A virtual X server on a free display, stopped with the object.
class Xvfb {
 public:
  // Starts one; Display() is empty if that was not possible.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace zandik::testx
