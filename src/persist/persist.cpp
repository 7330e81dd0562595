/*
 * Writes, reads and scans the program's small files, with a POSIX and a Windows branch for each
 * write. WriteFileAtomic and OutFile both put the data into a uniquely named temporary beside the
 * target, flush it and rename it over the target. OutFile keeps its first error in err_ so that
 * later calls repeat it, and its abandon removes only a temporary. ReadFile reads a regular file
 * up to a per-kind limit, Echo escapes names for messages and MakeDirs creates folders. A
 * non-recursive JSON scanner checks that the whole text is one valid value before ForEachMember
 * walks the top-level object's members, which DecodeMembers passes on with folded keys and parsed
 * values.
 */
#include "persist/persist.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "persist/regular.h"
#include "persist/utf8path.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>

#include <algorithm>
#include <atomic>
#endif

namespace zandik::persist {

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

// Reads errno when called, so each caller builds the text right after the failing call, before
// close or unlink can change errno.
std::string errnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so this loops until all are written, retrying a call cut
// short by a signal; any other failure returns false with errno set.
bool writeAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  // mkstemp replaces the six trailing X's with a unique suffix and creates the file exclusively;
  // the temporary sits beside path so that the rename stays within one file system.
  std::string tmpl = path + ".tmpXXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return errnoText("create temporary file for", path);
  std::string err;
  // mkstemp creates the file readable and writable by its owner only; the requested bits are set
  // before any data goes in.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    err = errnoText("set permissions of", tmpl);
  } else if (!writeAll(fd, data)) {
    err = errnoText("write", tmpl);
  } else if (::fsync(fd) != 0) {
    err = errnoText("flush", tmpl);
  }
  // Close happens even after a failure; its own failure is reported only when nothing failed
  // earlier, so the first error is kept.
  if (::close(fd) != 0 && err.empty()) err = errnoText("close", tmpl);
  // rename replaces path in one step, so readers see the old file or the new one.
  if (err.empty() && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errnoText("replace", path);
  // On any failure the temporary is removed and the file at path keeps its old contents.
  if (!err.empty()) {
    ::unlink(tmpl.c_str());
    return err;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  std::string dir = fs::path(path).parent_path().string();
  // An empty parent means a bare file name, whose folder is the current one.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}
#else
namespace {

// The error code is taken first, before any other call can replace it. FormatMessageW allocates
// buf, which is released with LocalFree. Trailing newlines, spaces and periods are trimmed, so a
// message ending in ".\r\n" loses those three characters. With no message text, the number is
// shown.
std::string lastErrorText(const std::string& what, const std::string& path) {
  const DWORD code = ::GetLastError();
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) {
    std::wstring w(buf, n);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
    text = Utf8FromPath(fs::path(w));
  } else {
    text = "error " + std::to_string(code);
  }
  if (buf != nullptr) ::LocalFree(buf);
  return what + " " + path + ": " + text;
}

// WriteFile takes a DWORD count, so data goes in chunks of at most 1 GiB, and the loop continues
// after a partial write.
bool writeAll(HANDLE h, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, p, chunk, &n, nullptr)) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

// The permission bits have no counterpart here; the new file inherits the folder's
// access rules, as files made by the user do.
std::string WriteFileAtomic(const std::string& path, std::string_view data, unsigned) {
  const std::wstring target = PathFromUtf8(path).wstring();
  // Shared by every call and thread in the process; together with the process id it keeps two
  // writers from picking the same temporary name.
  static std::atomic<unsigned> serial{0};
  std::wstring tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // CREATE_NEW fails when the name exists, so only ERROR_FILE_EXISTS moves on to the next name, up
  // to 100 tries; any other error stops at once.
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = target + L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
    h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return lastErrorText("create temporary file for", path);
  const std::string tmpText = Utf8FromPath(fs::path(tmp));
  std::string err;
  if (!writeAll(h, data)) {
    err = lastErrorText("write", tmpText);
  } else if (!::FlushFileBuffers(h)) {
    err = lastErrorText("flush", tmpText);
  }
  // As on POSIX, the handle is always closed, and its failure is reported only when it is the
  // first error.
  if (!::CloseHandle(h) && err.empty()) err = lastErrorText("close", tmpText);
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to the disk,
  // which takes the place of syncing the folder.
  if (err.empty() &&
      !::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = lastErrorText("replace", path);
  }
  if (!err.empty()) ::DeleteFileW(tmp.c_str());
  return err;
}
#endif

// RegularFile does the opening and the checks; a non-empty Why is its refusal, and Missing
// separates no file at all from every other failure.
Result<void> ReadFile(const std::string& path, std::string& out, const ReadLimit& limit) {
  RegularFile f(path, limit);
  if (!f.Why.empty()) return Error(f.Missing ? Fault::Missing : Fault::Failed, f.Why);
  const Error tooLarge("is larger than " + LimitText(limit) + ", the most " + std::string(limit.Kind) + " may hold");
  // The size is a first guess: a file may change while it is read, and some (those of
  // /proc) claim none. The end is where reading stops, never beyond the limit.
  std::string text;
  // One byte beyond the claimed size, so a file of exactly that size ends with a zero-length read
  // and no growth; filling the extra byte means the file is longer than it claimed.
  text.resize(static_cast<std::size_t>(f.Size) + 1);
  std::size_t have = 0;
  for (;;) {
    // A full buffer grows to twice its length plus 4096, capped at limit + 1. A file that claims
    // size 0 with a 4 MiB limit grows through 1, 4098 and 12292 bytes, and so on up to 4194305.
    // Reading one byte past the limit is how an oversized file is caught.
    if (have == text.size()) {
      if (have > limit.Bytes) return tooLarge;
      text.resize(std::min(limit.Bytes + 1, 2 * have + 4096));
    }
    const long long got = f.Read(text.data() + have, text.size() - have);
    if (got < 0) return Error("cannot be read");
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  // Also catches a file that ended past the limit without the buffer ever filling.
  if (have > limit.Bytes) return tooLarge;
  // out is assigned only here, so every refusal above leaves it as it was.
  text.resize(have);
  out = std::move(text);
  return {};
}

bool ReadFile(const std::string& path, std::string& out) { return ReadFile(path, out, StateFileLimit).Ok(); }

// An early return leaves the OutFile's destructor to abandon the temporary, so a failed write
// never replaces the target.
std::string WriteOutput(const std::string& path, std::string_view data, unsigned mode) {
  OutFile f;
  if (std::string err = f.Open(path, mode); !err.empty()) return err;
  if (std::string err = f.Write(data); !err.empty()) return err;
  return f.Commit();
}

#ifndef _WIN32
// An OutFile dropped without a successful Commit removes its temporary.
OutFile::~OutFile() { abandon(); }

// A direct target is the user's own file and is never removed. err_ is left as it stands, so calls
// after a failure keep repeating it.
void OutFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!direct_ && !tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  open_ = false;
}

// Abandons anything from an earlier Open and clears the old error, so one OutFile can be reused
// for another path.
std::string OutFile::Open(const std::string& path, unsigned mode) {
  abandon();
  path_ = path;
  err_.clear();
  direct_ = false;
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as not regular and is opened directly,
  // following it (as with /dev/stdout). A path that does not exist goes on to the temporary.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return err_ = "write " + path + ": is a folder";
    // Somewhere the user sends the output on purpose: written where it leads.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd_ < 0) return err_ = errnoText("open", path);
    direct_ = true;
    open_ = true;
    return {};
  }
  tmp_ = path + ".tmpXXXXXX";
  fd_ = ::mkstemp(tmp_.data());
  if (fd_ < 0) {
    tmp_.clear();
    return err_ = errnoText("create temporary file for", path);
  }
  // A temporary whose bits cannot be set is removed at once through abandon.
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    err_ = errnoText("set permissions of", tmp_);
    abandon();
    return err_;
  }
  open_ = true;
  return {};
}

std::string OutFile::Write(std::string_view data) {
  if (!err_.empty()) return err_;
  if (!open_) return err_ = "write " + path_ + ": not open";
  // After a failed write the temporary is removed; from then on every call returns this error.
  if (!writeAll(fd_, data)) {
    err_ = errnoText("write", path_);
    abandon();
  }
  return err_;
}

std::string OutFile::Commit() {
  if (!err_.empty()) return err_;
  if (!open_) return err_ = "write " + path_ + ": not open";
  // Only a temporary is flushed; a direct target is just closed.
  if (!direct_ && ::fsync(fd_) != 0) err_ = errnoText("flush", path_);
  if (::close(fd_) != 0 && err_.empty()) err_ = errnoText("write", path_);
  // The descriptor is closed whether or not that succeeded, so abandon must not close it again.
  fd_ = -1;
  if (err_.empty() && !direct_ && ::rename(tmp_.c_str(), path_.c_str()) != 0) err_ = errnoText("replace", path_);
  if (!err_.empty()) {
    abandon();
    return err_;
  }
  // After the rename the temporary's name belongs to the target, so it is cleared and the
  // destructor has nothing to remove.
  tmp_.clear();
  open_ = false;
  return {};
}
#else
OutFile::~OutFile() { abandon(); }

// tmp_ is kept as UTF-8 and converted back into a wide path to delete it.
void OutFile::abandon() {
  if (h_ != nullptr) ::CloseHandle(static_cast<HANDLE>(h_));
  h_ = nullptr;
  if (!direct_ && !tmp_.empty()) ::DeleteFileW(PathFromUtf8(tmp_).c_str());
  tmp_.clear();
  open_ = false;
}

// The permission bits have no counterpart here, as for WriteFileAtomic.
std::string OutFile::Open(const std::string& path, unsigned) {
  abandon();
  path_ = path;
  err_.clear();
  direct_ = false;
  const fs::path target = PathFromUtf8(path);
  std::error_code ec;
  // symlink_status does not follow links; a path that cannot be examined or does not exist goes on
  // to the temporary.
  const fs::file_status st = fs::symlink_status(target, ec);
  if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
    if (fs::is_directory(st)) return err_ = "write " + path + ": is a folder";
    // OPEN_EXISTING never creates anything, and the sharing flags let other readers and writers
    // keep the target open.
    const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err_ = lastErrorText("open", path);
    h_ = h;
    direct_ = true;
    open_ = true;
    return {};
  }
  // A counter separate from WriteFileAtomic's, used the same way to make temporary names unique.
  static std::atomic<unsigned> serial{0};
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring tmp;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = target.wstring() + L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
    h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return err_ = lastErrorText("create temporary file for", path);
  h_ = h;
  tmp_ = Utf8FromPath(fs::path(tmp));
  open_ = true;
  return {};
}

std::string OutFile::Write(std::string_view data) {
  if (!err_.empty()) return err_;
  if (!open_) return err_ = "write " + path_ + ": not open";
  if (!writeAll(static_cast<HANDLE>(h_), data)) {
    err_ = lastErrorText("write", path_);
    abandon();
  }
  return err_;
}

std::string OutFile::Commit() {
  if (!err_.empty()) return err_;
  if (!open_) return err_ = "write " + path_ + ": not open";
  const HANDLE h = static_cast<HANDLE>(h_);
  // Only a temporary is flushed; the handle is always closed, and its failure counts only as the
  // first error.
  if (!direct_ && !::FlushFileBuffers(h)) err_ = lastErrorText("flush", path_);
  if (!::CloseHandle(h) && err_.empty()) err_ = lastErrorText("write", path_);
  h_ = nullptr;
  if (err_.empty() && !direct_ &&
      !::MoveFileExW(PathFromUtf8(tmp_).c_str(), PathFromUtf8(path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err_ = lastErrorText("replace", path_);
  }
  if (!err_.empty()) {
    abandon();
    return err_;
  }
  tmp_.clear();
  open_ = false;
  return {};
}
#endif

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  uint32_t lo = 0x80, hi = 0xBF;  // the range of the second byte
  // Lead bytes C0 and C1 could only start overlong forms, and bytes above F4 would go beyond
  // U+10FFFF, so all of these return 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // An E0 lead needs a second byte of at least A0, so the overlong E0 80 80 is refused.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // F0 needs at least 90 to refuse overlong forms; F4 stops at 8F so nothing goes past U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not one.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

// Writes a byte as \x with two capital hex digits, so 0x1B becomes \x1B.
void appendHex(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 15];
}

}  // namespace

// shown counts characters, not bytes: one ASCII character, one escape or one whole UTF-8 sequence
// each count as one. With max 3, "abcd" gives "abc..." while "abc" stays whole, because the loop
// ends before the check when nothing is left.
std::string Echo(std::string_view name, std::size_t max) {
  std::string out;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < name.size(); ++shown) {
    if (shown == max) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(name[i]);
    // Printable ASCII passes; DEL (0x7F) and the other controls fall through to an escape.
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n' || c == '\t' || c == '\r') {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? utf8Length(name, i) : 0; n > 0) {
      // The C1 controls (U+0080 to U+009F) act on terminals as the C0 ones do.
      const bool control = n == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
      // U+0085, stored as C2 85, is shown as \xC2\x85.
      if (control) {
        appendHex(out, c);
        appendHex(out, static_cast<unsigned char>(name[i + 1]));
      } else {
        out.append(name.substr(i, n));
      }
      i += n;
    } else {
      // A byte that starts no valid sequence, such as a lone FF, is shown as \xFF and the scan
      // moves on by one byte.
      appendHex(out, c);
      ++i;
    }
  }
  return out;
}

std::string MakeDirs(const std::string& path, unsigned mode) {
  std::error_code ec;
  const fs::path p = PathFromUtf8(path);
  // An existing folder is success at once, and the mode of an existing folder is left as it is.
  if (fs::is_directory(p, ec)) return {};
#ifndef _WIN32
  // Create each missing level ourselves so that every new folder gets the mode.
  fs::path built;
  for (const auto& part : p) {
    built /= part;
    if (fs::is_directory(built, ec)) continue;
    // EEXIST is passed over here; if that name is not a folder, the next level fails or the check
    // below reports it.
    if (::mkdir(built.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return errnoText("create folder", built.string());
    }
  }
#else
  // Folders have no mode here; a drive ("C:") is not a folder to create.
  (void)mode;
  fs::create_directories(p, ec);
  if (ec) return "create folder " + path + ": " + ec.message();
#endif
  // Catches a path that exists as a regular file, for which mkdir reports only EEXIST.
  if (!fs::is_directory(p, ec)) return "create folder " + path + ": not a folder";
  return {};
}

namespace {

constexpr size_t npos = std::string_view::npos;

// Nesting deeper than this makes the whole text invalid, as the files' other readers
// have it; it also bounds the scanner's stack.
constexpr size_t kMaxDepth = 10000;

// Only the four whitespace characters JSON allows are skipped.
size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// End of the string starting with the quote at s[i], or npos. Control characters and
// unknown escapes are invalid; any other byte is taken, valid UTF-8 or not.
size_t scanString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    // Raw control characters below 0x20 must be escaped in JSON.
    if (c < 0x20) return npos;
    if (c != '\\') continue;
    if (++i >= s.size()) return npos;
    switch (s[i]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u':
        for (int k = 0; k < 4; ++k)
          if (++i >= s.size() || !isHex(s[i])) return npos;
        break;
      default:
        return npos;
    }
  }
  return npos;
}

// Follows JSON's number grammar: "-1.5e+3" is scanned whole, while "1." and a lone "-" are
// refused. In "01" the scan stops after the 0, and the caller then fails at the 1. The caller
// guarantees that s[i] exists.
size_t scanNumber(std::string_view s, size_t i) {
  if (s[i] == '-') ++i;
  if (i >= s.size()) return npos;
  if (s[i] == '0') {
    ++i;
  } else if (isDigit(s[i])) {
    while (i < s.size() && isDigit(s[i])) ++i;
  } else {
    return npos;
  }
  if (i < s.size() && s[i] == '.') {
    if (++i >= s.size() || !isDigit(s[i])) return npos;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !isDigit(s[i])) return npos;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  return i;
}

// End of the JSON value starting at s[i] (no leading space), or npos when it is not a
// valid value. Iterative, so deep nesting cannot exhaust the call stack.
size_t scanValue(std::string_view s, size_t i) {
  // The stack of open containers replaces recursion. For [{"a":1}] it holds '[' and then '{'
  // before the 1 is scanned.
  std::vector<char> open;  // '{' or '[' for each container not yet closed
  for (;;) {
    // A value starts at i.
    if (i >= s.size()) return npos;
    bool done = true;  // a complete value ends at i after this switch
    switch (s[i]) {
      case '{':
      case '[': {
        // At most kMaxDepth containers may be open at once.
        if (open.size() >= kMaxDepth) return npos;
        const char close = s[i] == '{' ? '}' : ']';
        open.push_back(s[i]);
        i = skipSpace(s, i + 1);
        if (i < s.size() && s[i] == close) {
          open.pop_back();
          ++i;
        } else if (open.back() == '{') {
          if (i >= s.size() || s[i] != '"' || (i = scanString(s, i)) == npos) return npos;
          i = skipSpace(s, i);
          if (i >= s.size() || s[i] != ':') return npos;
          i = skipSpace(s, i + 1);
          // A non-empty container continues with its first value; for an object its key and colon
          // have already been passed.
          done = false;
        } else {
          done = false;
        }
        break;
      }
      case '"':
        i = scanString(s, i);
        break;
      case 't':
        i = s.substr(i, 4) == "true" ? i + 4 : npos;
        break;
      case 'f':
        i = s.substr(i, 5) == "false" ? i + 5 : npos;
        break;
      case 'n':
        i = s.substr(i, 4) == "null" ? i + 4 : npos;
        break;
      default:
        i = s[i] == '-' || isDigit(s[i]) ? scanNumber(s, i) : npos;
        break;
    }
    if (i == npos) return npos;
    if (!done) continue;
    // Close what this value completes, then find where the next value starts.
    for (;;) {
      // The outermost value is complete here; the caller checks that only whitespace follows it.
      if (open.empty()) return i;
      i = skipSpace(s, i);
      if (i >= s.size()) return npos;
      const char close = open.back() == '{' ? '}' : ']';
      if (s[i] == close) {
        open.pop_back();
        ++i;
        continue;
      }
      // After a comma a value must follow, so in [1,] the scan meets ']' where a value should
      // start and refuses it.
      if (s[i] != ',') return npos;
      i = skipSpace(s, i + 1);
      if (open.back() == '{') {
        if (i >= s.size() || s[i] != '"' || (i = scanString(s, i)) == npos) return npos;
        i = skipSpace(s, i);
        if (i >= s.size() || s[i] != ':') return npos;
        i = skipSpace(s, i + 1);
      }
      break;
    }
  }
}

// Encodes a code point in one to four bytes: U+00E9 becomes C3 A9.
void appendUTF8(std::string& out, uint32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | r >> 6);
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | r >> 12);
    out += static_cast<char>(0x80 | (r >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | r >> 18);
    out += static_cast<char>(0x80 | (r >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (r >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// The caller has already checked the four hex digits; c | 0x20 lower-cases a letter, so "00Fa"
// gives 0xFA.
uint32_t hex4(std::string_view s) {
  uint32_t v = 0;
  for (char c : s.substr(0, 4)) {
    v <<= 4;
    v |= static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// The text of a scanned JSON string (quotes included), folded for matching keys:
// escapes decoded (a lone surrogate becomes U+FFFD), ASCII letters lower-cased, and
// the long s and the Kelvin sign, whose case partners are s and k, taken as those.
std::string foldKey(std::string_view q) {
  std::string out;
  // The quotes are dropped. The key has already passed scanString, so every escape here is
  // complete and the reads past a backslash stay inside s.
  const std::string_view s = q.substr(1, q.size() - 2);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      if (s.substr(i, 2) == "\xC5\xBF") {  // U+017F
        out += 's';
        ++i;
      } else if (s.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
        out += 'k';
        i += 2;
      } else {
        // Only ASCII letters change case; other non-ASCII letters pass as they are.
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      continue;
    }
    c = s[++i];
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t r = hex4(s.substr(i + 1));
        i += 4;
        if (r >= 0xD800 && r < 0xDC00 && s.substr(i + 1, 2) == "\\u") {
          const uint32_t lo = hex4(s.substr(i + 3));
          // If the next escape is not a low surrogate, it is left to the next turn of the loop.
          if (lo >= 0xDC00 && lo < 0xE000) {
            r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          }
        }
        if (r >= 0xD800 && r < 0xE000) r = 0xFFFD;
        if (r >= 'A' && r <= 'Z') r += 'a' - 'A';
        if (r == 0x17F) r = 's';
        if (r == 0x212A) r = 'k';
        appendUTF8(out, r);
        break;
      }
      default: out += c; break;  // '"', '\\' and '/'
    }
  }
  return out;
}

}  // namespace

bool ForEachMember(std::string_view text,
                   const std::function<void(std::string_view key, std::string_view value)>& member) {
  // The whole text must be one valid value before anything is taken from it.
  size_t i = skipSpace(text, 0);
  // The whole text is checked once before any member is taken, so the walk below needs no bounds
  // checks. Each byte is scanned at most twice, which keeps the time linear.
  const size_t end = scanValue(text, i);
  if (end == npos || skipSpace(text, end) != text.size()) return false;
  // A valid value that is not an object, such as an array, calls nothing.
  if (text[i] != '{') return false;
  i = skipSpace(text, i + 1);
  while (text[i] != '}') {
    const size_t keyEnd = scanString(text, i);
    // Past the key, any space, the colon and any further space lies the value.
    const size_t valueStart = skipSpace(text, skipSpace(text, keyEnd) + 1);
    const size_t valueEnd = scanValue(text, valueStart);
    member(text.substr(i, keyEnd - i), text.substr(valueStart, valueEnd - valueStart));
    i = skipSpace(text, valueEnd);
    // No comma means the next character is the closing brace, which ends the loop.
    if (text[i] == ',') i = skipSpace(text, i + 1);
  }
  return true;
}

void DecodeMembers(std::string_view text,
                   const std::function<void(const std::string&, const nlohmann::ordered_json&)>& member) {
  // Members are handed over one by one in document order, repeated keys included, so
  // that the last of several spellings of a key is the one that stays.
  ForEachMember(text, [&](std::string_view key, std::string_view value) {
    // A value the JSON library cannot hold (a number beyond double, a string that is
    // not UTF-8) reaches the member as discarded, which no field accepts.
    member(foldKey(key), nlohmann::ordered_json::parse(value, nullptr, /*allow_exceptions=*/false));
  });
}

// nlohmann::json holds non-negative integers as unsigned, so those are checked against the int64
// maximum; 9223372036854775808 is refused. A number with a fraction or an exponent, such as 1.0,
// is neither integer kind and gives false.
bool AsInt(const nlohmann::ordered_json& v, long long& out) {
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
    out = static_cast<long long>(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<long long>();
    return true;
  }
  return false;
}

// localtime_s and localtime_r fill the caller's tm rather than the single buffer std::localtime
// shares among its callers; note that the two take their arguments in opposite orders.
std::tm LocalTime(std::time_t t) {
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace zandik::persist
