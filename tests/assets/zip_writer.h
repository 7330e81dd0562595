// Test support: zip archives and scratch folders made at test time.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/portable.h"
#include "assets/assets.h"

namespace zandik::testing {

struct ZipEntry {
  std::string Name;
  std::vector<uint8_t> Data;
  bool Stored = false;  // kept uncompressed, so tests can find and damage its bytes
};

// Writes the entries, in order, as a new archive at `path`.
inline void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* za = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr) << "zip_open " << path << " code " << code;
  for (const ZipEntry& e : entries) {
    zip_source_t* src = zip_source_buffer(za, e.Data.data(), e.Data.size(), 0);
    ASSERT_NE(src, nullptr);
    zip_int64_t i = zip_file_add(za, e.Name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << zip_strerror(za);
    if (e.Stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// A recognisable image for ROM table row `row`: no two rows and no two nearby offsets
// hold the same byte sequence.
inline std::vector<uint8_t> RomBytes(std::size_t row, std::size_t size) {
  std::vector<uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(row * 37 + i * 7 + (i >> 8));
  return b;
}

// The whole set, each file named as `name` makes of its customary name.
template <class F>
std::vector<ZipEntry> FullSet(F name) {
  std::vector<ZipEntry> set;
  for (std::size_t row = 0; row < assets::ROMTable.size(); ++row) {
    const assets::ROMFile& f = assets::ROMTable[row];
    set.push_back({name(std::string(f.Name)), RomBytes(row, f.Size)});
  }
  return set;
}
inline std::vector<ZipEntry> FullSet() {
  return FullSet([](std::string n) { return n; });
}

// A fresh empty folder, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() : path_(MakeScratchDir("zandik-test-")) {}
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

}  // namespace zandik::testing
