// Test support: a FIFO with no writer, for the cases where a file turns out to be one.
// Should the code under test ever open it for reading in a way that waits for a writer,
// a writer comes along after a few seconds and leaves at once, so that the case ends
// instead of hanging, and Waited() tells that someone waited. POSIX only.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace zandik::testing {

class Fifo {
 public:
  // Makes the FIFO at path; Ok() tells whether that worked.
  explicit Fifo(const std::filesystem::path& path) : path_(path.string()) {
    ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (ok_) unblocker_ = std::thread([this] { unblock(); });
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  ~Fifo() {
    done_ = true;
    if (unblocker_.joinable()) unblocker_.join();
  }
  bool Ok() const { return ok_; }
  // A reader was there when the writer came: its opening had been waiting.
  bool Waited() const { return waited_; }

 private:
  void unblock() {
    // Far longer than a reader that does not wait keeps the FIFO open.
    for (int i = 0; i < 150 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (!done_) {
      // Without a reader this fails at once (ENXIO); with one it lets it go.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        waited_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string path_;
  bool ok_ = false;
  std::atomic<bool> done_{false}, waited_{false};
  std::thread unblocker_;
};

}  // namespace zandik::testing
#endif
