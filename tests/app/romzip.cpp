/*
 * Writes a zip of the listed ROM names, each entry all zeros at its listed size, leaving out the
 * one equal to `drop`. Any failed step discards the half-built archive and returns false.
 */
#include "romzip.h"

#include <zip.h>

#include <utility>
#include <vector>

namespace zandik::testzip {

bool WriteROMSet(const std::string& path, const std::string& drop) {
  const std::pair<const char*, size_t> files[] = {
      {"1.4a", 8192},        {"2.5a", 8192},       {"3.6a", 8192},       {"4.7a", 8192}, {"xx.7a", 4096},
      {"xx.8a", 4096},       {"8.10g", 4096},      {"7.9g", 4096},       {"6.9a", 4096}, {"5.8a", 4096},
      {"zandik.pr1", 32},    {"zandik.pr3", 256},  {"zandik.pr2", 256},
  };
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) return false;
  // Every entry reads from this one static buffer, so it must be at least the largest size (8192)
  // and must outlive zip_close.
  static const std::vector<uint8_t> zeros(8192, 0);
  for (const auto& [name, size] : files) {
    if (drop == name) continue;
    zip_source_t* s = zip_source_buffer(z, zeros.data(), size, 0);
    if (s == nullptr || zip_file_add(z, name, s, ZIP_FL_OVERWRITE) < 0) {
      if (s != nullptr) zip_source_free(s);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

}  // namespace zandik::testzip
