// Test support: the order in which files land in a folder. A file lands when a write
// to it under its own name is closed, or when another file (a temporary one written
// whole) is renamed to its name; either way the program's next reader sees the new
// contents from then on. The kernel queues these events as the calls happen, so a
// test can start watching, run the code, and read the order back afterwards.
//
// Linux only (inotify): elsewhere Watching() is false and a test skips.
#pragma once

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zandik::testing {

class LandedFiles {
 public:
  // Watches dir, an existing folder; not its subfolders.
  explicit LandedFiles(const std::filesystem::path& dir) {
#ifdef __linux__
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
#else
    (void)dir;
#endif
  }
  ~LandedFiles() {
#ifdef __linux__
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  LandedFiles(const LandedFiles&) = delete;
  LandedFiles& operator=(const LandedFiles&) = delete;

  bool Watching() const { return fd_ >= 0; }

  // The names of the files that landed since the last call (or since the watch began),
  // in order, temporary files included; a file written twice appears twice.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
#ifdef __linux__
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: nothing more queued
      for (size_t at = 0; at < static_cast<size_t>(n);) {
        inotify_event ev;
        std::memcpy(&ev, buf + at, sizeof ev);
        if (ev.len > 0) names.emplace_back(buf + at + sizeof ev);  // NUL-padded
        at += sizeof ev + ev.len;
      }
    }
#endif
    return names;
  }

 private:
  int fd_ = -1;
};

}  // namespace zandik::testing
