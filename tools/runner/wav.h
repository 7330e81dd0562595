// WAV files of 16-bit little-endian stereo PCM, the player's own byte format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zandik::runner {

// Writes pcm (whole stereo frames of 4 bytes) at rate, whole or not at all (see
// persist::OutFile). Empty result or the error.
std::string WriteWAV(const std::string& path, const std::vector<uint8_t>& pcm, int rate);

}  // namespace zandik::runner
