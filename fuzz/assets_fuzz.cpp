// The ROM set loader on arbitrary bytes, as one or two zip files.
//
// Input layout: a flag byte, then the archive bytes. Flag bit 0: two archives, the
// first one's length in the next four bytes (little-endian, clamped to what is left).
// Flag bit 1: a third path that does not exist comes last. Flag bit 2: the first
// path names a folder instead of a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "fuzz_util.h"

using namespace zandik;

namespace {

void checkMissing(const Error& m) {
  FUZZ_CHECK(!m.Names.empty());
  FUZZ_CHECK(std::is_sorted(m.Names.begin(), m.Names.end()));
  FUZZ_CHECK(std::adjacent_find(m.Names.begin(), m.Names.end()) == m.Names.end());
  for (const std::string& name : m.Names) {
    FUZZ_CHECK(std::any_of(assets::ROMTable.begin(), assets::ROMTable.end(),
                           [&](const assets::ROMFile& f) { return f.Name == name; }));
  }
  FUZZ_CHECK(m.Text.rfind("missing ROM files: ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string_view first = rest, second;
  const bool two = flags & 1;
  if (two) {
    if (rest.size() < 4) return 0;
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len |= uint32_t{static_cast<uint8_t>(rest[i])} << (8 * i);
    rest.remove_prefix(4);
    len = std::min<uint32_t>(len, static_cast<uint32_t>(rest.size()));
    first = rest.substr(0, len);
    second = rest.substr(len);
  }

  const auto& dir = fuzz::Scratch();
  std::vector<std::filesystem::path> zips;
  if (flags & 4) {
    zips.push_back(dir);
  } else {
    fuzz::WriteScratch(dir / "zandik.zip", first);
    zips.push_back(dir / "zandik.zip");
  }
  if (two) {
    fuzz::WriteScratch(dir / "zandiks.zip", second);
    zips.push_back(dir / "zandiks.zip");
  }
  if (flags & 2) zips.push_back(dir / "absent" / "zandik.zip");

  Result<assets::ROMs> r = assets::Load(zips);
  if (r.Ok()) {
    FUZZ_CHECK(!(flags & 2) && !(flags & 4));
    return 0;
  }
  const Error& err = r.Error();
  FUZZ_CHECK(!err.Text.empty());
  if (err.Kind == Fault::Missing) {
    checkMissing(err);
  } else {
    // An archive that could not be read: "<its name>: <the reader's words>".
    FUZZ_CHECK(err.Names.empty());
    FUZZ_CHECK(err.Text.find(": ") != std::string::npos);
  }
  return 0;
}
