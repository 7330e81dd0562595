#include "assets/assets.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "persist/regular.h"
#include "persist/utf8path.h"

namespace zandik::assets {
namespace {

constexpr std::size_t regionSize(Region r) {
  switch (r) {
    case Region::Main: return std::tuple_size_v<decltype(ROMs::Main)>;
    case Region::Sound: return std::tuple_size_v<decltype(ROMs::Sound)>;
    case Region::Tiles: return std::tuple_size_v<decltype(ROMs::Tiles)>;
    case Region::Sprites: return std::tuple_size_v<decltype(ROMs::Sprites)>;
    case Region::PROM: return std::tuple_size_v<decltype(ROMs::PROM)>;
  }
  return 0;
}

// Every byte of every region comes from exactly one file: the rows of a region must not
// overlap and must add up to the region's size.
constexpr bool tableCoversROMs() {
  for (Region r : {Region::Main, Region::Sound, Region::Tiles, Region::Sprites, Region::PROM}) {
    std::size_t total = 0;
    for (const ROMFile& a : ROMTable) {
      if (a.Dest != r) continue;
      if (a.Offset + a.Size > regionSize(r)) return false;
      total += a.Size;
      for (const ROMFile& b : ROMTable) {
        if (&a != &b && b.Dest == r && a.Offset < b.Offset + b.Size && b.Offset < a.Offset + a.Size)
          return false;
      }
    }
    if (total != regionSize(r)) return false;
  }
  return true;
}
static_assert(tableCoversROMs());

// Reading stops for good after this many decompressed bytes in one load, so an archive
// crafted to fail entry after entry cannot keep the loader busy for long. A real set
// needs 57 KiB.
constexpr std::size_t loadBudgetBytes = 64 * MaxEntryBytes;

// Archive entries are matched by the last component of the stored name; ROM names are
// plain ASCII, so ASCII case folding is all the matching needs.
std::string entryKey(std::string_view stored) {
  std::size_t cut = stored.find_last_of("/\\");
  std::string key(cut == std::string_view::npos ? stored : stored.substr(cut + 1));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string openErrorText(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

// Reads the head of one entry: its first `want` bytes go to `head`, the rest up to
// MaxEntryBytes is read only so that a damaged entry (bad data, bad checksum) shows up as
// unreadable. Returns false if the entry cannot be opened or read; `budget` shrinks by
// what was decompressed.
bool readEntry(zip_t* za, zip_uint64_t index, std::size_t want, std::vector<uint8_t>& head,
               std::size_t& budget) {
  std::unique_ptr<zip_file_t, EntryCloser> f(zip_fopen_index(za, index, 0));
  if (!f) return false;
  head.clear();
  std::array<uint8_t, 16384> chunk;
  std::size_t total = 0;
  while (total < MaxEntryBytes) {
    std::size_t ask = std::min({chunk.size(), MaxEntryBytes - total, budget});
    if (ask == 0) return false;
    zip_int64_t got = zip_fread(f.get(), chunk.data(), ask);
    if (got < 0) return false;
    if (got == 0) break;
    auto n = static_cast<std::size_t>(got);
    budget -= n;
    total += n;
    std::size_t keep = std::min(n, want - head.size());
    head.insert(head.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  return true;
}

struct Candidate {
  zip_t* archive;
  zip_uint64_t index;
};

}  // namespace

std::span<uint8_t> RegionBytes(ROMs& roms, Region r) {
  switch (r) {
    case Region::Main: return roms.Main;
    case Region::Sound: return roms.Sound;
    case Region::Tiles: return roms.Tiles;
    case Region::Sprites: return roms.Sprites;
    case Region::PROM: return roms.PROM;
  }
  return {};
}

std::span<const uint8_t> RegionBytes(const ROMs& roms, Region r) {
  switch (r) {
    case Region::Main: return roms.Main;
    case Region::Sound: return roms.Sound;
    case Region::Tiles: return roms.Tiles;
    case Region::Sprites: return roms.Sprites;
    case Region::PROM: return roms.PROM;
  }
  return {};
}

Error Missing(std::vector<std::string> names) {
  std::string text = "missing ROM files:";
  for (const std::string& n : names) text += ' ' + n;
  if (names.empty()) text += ' ';
  return {Fault::Missing, std::move(text), std::move(names)};
}

std::string BaseName(const std::filesystem::path& p) {
  std::string s = persist::Utf8FromPath(p);
#ifdef _WIN32
  constexpr std::string_view seps = "/\\";
#else
  constexpr std::string_view seps = "/";
#endif
  while (s.size() > 1 && seps.find(s.back()) != std::string_view::npos) s.pop_back();
  if (s.empty()) return ".";
  if (s.size() == 1 && seps.find(s[0]) != std::string_view::npos) return s;
  std::size_t cut = s.find_last_of(seps);
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

// The later copy of a name wins, so for each ROM file the entries holding it are tried
// from the last one read back to the first, and the first that reads cleanly is the one
// a front-to-back pass would have kept. Entries matching no ROM file are never read.
Result<ROMs> Load(const std::vector<std::filesystem::path>& zips) {
  std::vector<Archive> archives;
  for (const std::filesystem::path& zip : zips) {
    // The reader's own word for a folder is "Operation not supported", which tells the
    // user nothing; a folder named like the set is an easy mistake to make. A pipe
    // would make the reader wait for ever, and a device never end.
    {
      const persist::RegularFile f(persist::Utf8FromPath(zip), persist::ZipFileLimit);
      std::error_code ec;
      if (std::filesystem::is_directory(zip, ec)) {
        return Within(BaseName(zip), Error("is a folder, not a zip archive"));
      }
      if (!f.Why.empty() && !f.Missing) return Within(BaseName(zip), Error(f.Why));
    }
    int code = 0;
    zip_t* za = zip_open(persist::Utf8FromPath(zip).c_str(), ZIP_RDONLY, &code);
    if (za == nullptr) return Within(BaseName(zip), Error(openErrorText(code)));
    archives.emplace_back(za);
  }

  std::array<std::vector<Candidate>, ROMTable.size()> candidates;
  for (const Archive& a : archives) {
    zip_int64_t n = zip_get_num_entries(a.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      auto index = static_cast<zip_uint64_t>(i);
      const char* stored = zip_get_name(a.get(), index, ZIP_FL_ENC_RAW);
      if (stored == nullptr) continue;
      std::string key = entryKey(stored);
      for (std::size_t row = 0; row < ROMTable.size(); ++row) {
        if (key == ROMTable[row].Name) candidates[row].push_back({a.get(), index});
      }
    }
  }

  ROMs roms;
  std::vector<std::string> missing;
  std::size_t budget = loadBudgetBytes;
  std::vector<uint8_t> head;
  for (std::size_t row = 0; row < ROMTable.size(); ++row) {
    const ROMFile& file = ROMTable[row];
    bool found = false;
    for (auto c = candidates[row].rbegin(); c != candidates[row].rend() && !found; ++c) {
      found = readEntry(c->archive, c->index, file.Size, head, budget);
    }
    if (found && head.size() == file.Size) {
      std::copy(head.begin(), head.end(), RegionBytes(roms, file.Dest).begin() + static_cast<std::ptrdiff_t>(file.Offset));
    } else {
      missing.emplace_back(file.Name);
    }
  }
  if (missing.empty()) return roms;
  std::sort(missing.begin(), missing.end());
  return Missing(std::move(missing));
}

}  // namespace zandik::assets
