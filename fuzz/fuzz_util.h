// Shared pieces of the fuzz targets: a property check that stops the run, and a scratch
// folder that lives as long as the fuzzing process.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>


// A broken property is a finding like a crash: libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace zandik::fuzz {

// A private folder for the files one input needs, made on first use and removed when
// the process exits normally. Every input overwrites the same few names.
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    // RAM-backed when the system has it: the loader and the decoders read real files,
    // and a disk would only slow each execution down.
    std::filesystem::path base = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / "zandik-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(Scratch(), e);
    });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// Replaces the file at path with bytes; a scratch file that cannot be written ends the
// run, since every later result would be meaningless.
inline void WriteScratch(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace zandik::fuzz
