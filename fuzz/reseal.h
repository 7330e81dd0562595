// For the fuzz targets that read state files: an edited file made to pass its checksum,
// so that what gets checked is its header and its fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "state/state.h"

namespace zandik::fuzz {

// Replaces the file's last 32 bytes with the checksum of the others (a file shorter
// than a checksum is left as it is).
inline void Reseal(std::vector<uint8_t>& file) {
  if (file.size() < state::checksumSize) return;
  const std::size_t body = file.size() - state::checksumSize;
  const state::Digest sum = state::SHA256(std::span(file.data(), body));
  std::copy(sum.begin(), sum.end(), file.begin() + static_cast<std::ptrdiff_t>(body));
}

}  // namespace zandik::fuzz
