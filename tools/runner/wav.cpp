/*
 * Builds a 44-byte WAV header for 16-bit stereo integer PCM in a string, then writes header and
 * samples through persist::OutFile and commits.
 */
#include "wav.h"

#include "persist/persist.h"

namespace zandik::runner {
namespace {

// Low byte first: 0x12345678 in 4 bytes gives 78 56 34 12.
void le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

}  // namespace

std::string WriteWAV(const std::string& path, const std::vector<uint8_t>& pcm, int rate) {
  constexpr uint32_t channels = 2, bytesPerFrame = 4;
  // A trailing partial frame is dropped: 10 bytes give a size of 8.
  const auto size = static_cast<uint32_t>(pcm.size() / bytesPerFrame * bytesPerFrame);
  std::string h = "RIFF";
  // The RIFF size counts everything after this field: 36 header bytes plus the data, so 8 data
  // bytes give 44.
  le(h, 36 + size, 4);
  h += "WAVEfmt ";
  le(h, 16, 4);
  le(h, 1, 2);  // integer PCM
  le(h, channels, 2);
  le(h, static_cast<uint32_t>(rate), 4);
  // Byte rate is rate times frame size: 44100 gives 176400.
  le(h, static_cast<uint32_t>(rate) * bytesPerFrame, 4);
  le(h, bytesPerFrame, 2);
  le(h, 16, 2);
  h += "data";
  le(h, size, 4);
  // Whole or not at all: a failed write leaves what was at the path.
  persist::OutFile out;
  std::string err = out.Open(path, 0644);
  if (err.empty()) err = out.Write(h);
  if (err.empty()) err = out.Write(std::string_view(reinterpret_cast<const char*>(pcm.data()), size));
  if (err.empty()) err = out.Commit();
  return err;
}

}  // namespace zandik::runner
