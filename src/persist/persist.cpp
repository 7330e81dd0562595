#include "persist/persist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zandik::persist {

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

std::string errnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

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
  std::string tmpl = path + ".tmpXXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return errnoText("create temporary file for", path);
  std::string err;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    err = errnoText("set permissions of", tmpl);
  } else if (!writeAll(fd, data)) {
    err = errnoText("write", tmpl);
  } else if (::fsync(fd) != 0) {
    err = errnoText("flush", tmpl);
  }
  if (::close(fd) != 0 && err.empty()) err = errnoText("close", tmpl);
  if (err.empty() && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errnoText("replace", path);
  if (!err.empty()) {
    ::unlink(tmpl.c_str());
    return err;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  std::string dir = fs::path(path).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}
#else
std::string WriteFileAtomic(const std::string& path, std::string_view data, unsigned) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return "create " + tmp;
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.flush();
    if (!f) {
      f.close();
      std::error_code ec;
      fs::remove(tmp, ec);
      return "write " + tmp;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return "replace " + path + ": " + ec.message();
  }
  return {};
}
#endif

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return false;
  out = std::move(ss).str();
  return true;
}

std::string MakeDirs(const std::string& path, unsigned mode) {
  std::error_code ec;
  fs::path p(path);
  if (fs::is_directory(p, ec)) return {};
  // Create each missing level ourselves so that every new folder gets the mode.
  fs::path built;
  for (const auto& part : p) {
    built /= part;
    if (fs::is_directory(built, ec)) continue;
#ifndef _WIN32
    if (::mkdir(built.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return errnoText("create folder", built.string());
    }
#else
    (void)mode;
    fs::create_directory(built, ec);
    if (ec) return "create folder " + built.string() + ": " + ec.message();
#endif
  }
  if (!fs::is_directory(p, ec)) return "create folder " + path + ": not a folder";
  return {};
}

void DecodeMembers(std::string_view text,
                   const std::function<void(const std::string&, const nlohmann::ordered_json&)>& member) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return;
  for (const auto& [key, value] : doc.items()) {
    std::string lower = key;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    member(lower, value);
  }
}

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

}  // namespace zandik::persist
