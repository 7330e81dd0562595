// Opening a file to read it whole, only when it is an ordinary file of a sensible size.
//
// Files named by the user or found in the configuration folder (states, movies, the
// JSON files, ROM zips) may turn out to be anything: a FIFO, whose opening waits for a
// writer that never comes; a device that never ends (/dev/zero); a folder. The file is
// opened without waiting (O_NONBLOCK on POSIX systems; on Windows a pipe or a device
// opens at once anyway) and asked what it is before a byte is read. Header-only, so
// that the loaders below persist in the module order can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "persist/limits.h"
#include "persist/utf8path.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace zandik::persist {

// A file opened for reading, or why it was not: Why empty means open, with Size its
// length in bytes. Closes itself.
class RegularFile {
 public:
  // Opens path (UTF-8) when it is a regular file no longer than the limit. A missing
  // file sets Missing as well as Why.
  RegularFile(const std::string& path, const ReadLimit& limit) { open(path, limit); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile() { close(); }

  std::string Why;
  bool Missing = false;
  std::uint64_t Size = 0;

  // Reads up to n bytes into p; the count read, 0 at the end, -1 on an error.
  long long Read(char* p, std::size_t n) {
#ifndef _WIN32
    for (;;) {
      const ssize_t got = ::read(fd_, p, n);
      if (got >= 0 || errno != EINTR) return got;
    }
#else
    DWORD got = 0;
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!::ReadFile(h_, p, want, &got, nullptr)) return -1;
    return got;
#endif
  }

 private:
#ifndef _WIN32
  void open(const std::string& path, const ReadLimit& limit) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      Missing = errno == ENOENT;
      Why = Missing ? "no such file" : std::string("cannot be opened: ") + std::strerror(errno);
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      Why = std::string("cannot be examined: ") + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
      Why = "is a folder, not a file";
    } else if (S_ISFIFO(st.st_mode)) {
      Why = "is a pipe, not a file";
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      Why = "is a device, not a file";
    } else if (!S_ISREG(st.st_mode)) {
      Why = "is not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > limit.Bytes) {
      Why = tooLarge(limit);
    }
    if (!Why.empty()) return close();
    Size = static_cast<std::uint64_t>(st.st_size);
    // Reads of a regular file never wait; the flag goes anyway, as nothing needs it.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
#else
  void open(const std::string& path, const ReadLimit& limit) {
    // Backup semantics let a folder open, so that it can be told apart.
    h_ = ::CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      Missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
      Why = Missing ? "no such file" : "cannot be opened (error " + std::to_string(code) + ")";
      return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(h_);
    if (type == FILE_TYPE_PIPE) {
      Why = "is a pipe, not a file";
    } else if (type != FILE_TYPE_DISK) {
      Why = "is a device, not a file";
    } else if (!::GetFileInformationByHandle(h_, &info)) {
      Why = "cannot be examined (error " + std::to_string(::GetLastError()) + ")";
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Why = "is a folder, not a file";
    } else {
      Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      if (Size > limit.Bytes) Why = tooLarge(limit);
    }
    if (!Why.empty()) close();
  }
  void close() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  HANDLE h_ = INVALID_HANDLE_VALUE;
#endif

  static std::string tooLarge(const ReadLimit& limit) {
    return "is larger than " + LimitText(limit) + ", the most " + std::string(limit.Kind) + " may hold";
  }
};

}  // namespace zandik::persist
