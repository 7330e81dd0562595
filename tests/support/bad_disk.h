// Test support: disks that fail. A small RAM disk that can be filled up or turned
// read-only, a file size limit that makes every write beyond a few bytes fail, and a
// process killed at a random moment of a save loop.
//
// Each scenario runs in a forked child, so that mounts, limits and signals never touch
// the test process: the child gets its own mount namespace (through a user namespace
// when not root), and its RAM disk vanishes with it. The child cannot use GoogleTest
// assertions; its body returns the text of the first failure, or an empty text.
//
// Windows has neither mount namespaces nor fork: there the scenarios report themselves
// skipped, and the cases that need no broken disk run as everywhere.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "portable.h"

namespace zandik::testing {

#ifndef _WIN32
namespace baddisk {

inline bool writeProc(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A mount namespace of our own, as root directly, otherwise as root of a new user
// namespace. Empty on success, else why not.
inline std::string privateMounts() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    writeProc("/proc/self/setgroups", "deny");
    if (!writeProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "user namespace id maps refused";
    }
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("private mounts: ") + std::strerror(errno);
  }
  return {};
}

// Reads what the child reported: 'P' pass, 'F' + text failure, 'S' + text skip.
inline std::string collect(pid_t pid, int fd) {
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out.empty()) {
    std::ostringstream s;
    s << "F" << "the child ended without a report (status " << status << ")";
    return s.str();
  }
  return out;
}

// Runs body in a forked child and turns its report into a result for the parent.
inline std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("Fpipe: ") + std::strerror(errno);
  pid_t pid = ::fork();
  if (pid < 0) return std::string("Ffork: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(fds[0]);
    std::string r = body();
    (void)!::write(fds[1], r.data(), r.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  return collect(pid, fds[0]);
}

}  // namespace baddisk
#endif

// The outcome of a scenario: Skipped with a reason when this system cannot set it up,
// else Failure holds the first failure text, empty when everything held.
struct DiskResult {
  bool Skipped = false;
  std::string Failure;
  std::string Reason;
};

inline DiskResult decode(const std::string& r) {
  if (r.empty()) return {false, "empty report", {}};
  if (r[0] == 'S') return {true, {}, r.substr(1)};
  if (r[0] == 'P') return {};
  return {false, r.substr(1), {}};
}

// A RAM disk of `bytes` bytes mounted on `dir` (an existing empty folder) for the life
// of the child; body receives the disk's folder and may call RemountReadOnly on it.
inline DiskResult OnRamDisk(const std::filesystem::path& dir, size_t bytes,
                            const std::function<std::string(const std::filesystem::path&)>& body) {
#ifdef _WIN32
  (void)dir, (void)bytes, (void)body;
  return {true, {}, "no RAM disk in a private mount namespace on Windows"};
#else
  return decode(baddisk::inChild([&]() -> std::string {
    std::string why = baddisk::privateMounts();
    if (!why.empty()) return "S" + why;
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("zandik-test", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
      return std::string("Smount tmpfs: ") + std::strerror(errno);
    }
    std::string failure = body(dir);
    return failure.empty() ? "P" : "F" + failure;
  }));
#endif
}

// Empty on success, else the error.
inline std::string RemountReadOnly(const std::filesystem::path& dir) {
#ifdef _WIN32
  (void)dir;
  return "no remounting on Windows";
#else
  if (::mount("zandik-test", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return std::string("remount read-only: ") + std::strerror(errno);
  }
  return {};
#endif
}

// Empty on success, else the error.
inline std::string RemountWritable(const std::filesystem::path& dir) {
#ifdef _WIN32
  (void)dir;
  return "no remounting on Windows";
#else
  if (::mount("zandik-test", dir.c_str(), "tmpfs", MS_REMOUNT, nullptr) != 0) {
    return std::string("remount writable: ") + std::strerror(errno);
  }
  return {};
#endif
}

// Fills the disk holding dir with one file until it refuses more.
inline void FillDisk(const std::filesystem::path& dir) {
  std::FILE* f = std::fopen((dir / "filler").string().c_str(), "wb");
  if (f == nullptr) return;
  std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
}

// Runs body in a forked child; for scenarios that change the process itself.
inline DiskResult InChild(const std::function<std::string()>& body) {
#ifdef _WIN32
  (void)body;
  return {true, {}, "no forked child on Windows"};
#else
  return decode(baddisk::inChild([&]() -> std::string {
    std::string failure = body();
    return failure.empty() ? "P" : "F" + failure;
  }));
#endif
}

// From now on no file of this process can grow beyond `bytes`: a write past that fails
// (EFBIG) as on a full disk, for any user, without mounting anything. For a child only.
inline std::string LimitFileSize(size_t bytes) {
#ifdef _WIN32
  (void)bytes;
  return "no file size limit on Windows";
#else
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return std::string("setrlimit: ") + std::strerror(errno);
  return {};
#endif
}

// Starts a child that runs step forever, and kills it with SIGKILL after `micros`
// microseconds; check then looks at what it left behind. POSIX only: the cases that
// use it skip themselves on Windows.
#ifndef _WIN32
inline void KillDuring(const std::function<void(long iteration)>& step, long micros) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (long i = 0;; ++i) step(i);
  }
  if (pid < 0) return;
  ::usleep(static_cast<useconds_t>(micros));
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
#endif

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A scratch folder per test, removed afterwards, for the disk scenarios above.
class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDir("zandik-disk-");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static void expectPass(const DiskResult& r) {
    if (r.Skipped) GTEST_SKIP() << "this system cannot set the disk up: " << r.Reason;
    EXPECT_EQ(r.Failure, "");
  }

  std::filesystem::path dir;
};

}  // namespace zandik::testing
