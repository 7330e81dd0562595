/*
 * Tests Load, which gathers ROM images from a list of zip archives into board regions, against
 * archives built at test time from recognisable bytes. The tests require that entries match by
 * their last path component in any letter case. A file counts only at its table length or longer,
 * and only its first bytes are placed. A later copy of a name, even in the same archive, replaces
 * an earlier one, and an unreadable entry counts as absent. An archive that cannot be opened ends
 * the load as Fault::Failed, and absent files give Fault::Missing with names in byte order.
 */
#include "assets/assets.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zip_writer.h"

namespace zandik::assets {
namespace {

namespace fs = std::filesystem;
using testing::FullSet;
using testing::RomBytes;
using testing::TempDir;
using testing::WriteZip;
using testing::ZipEntry;

// Index of the named file in ROMTable, which also seeds RomBytes for that row; an unknown name
// records a failure and falls back to row 0 so the test can go on.
std::size_t rowOf(std::string_view name) {
  for (std::size_t i = 0; i < ROMTable.size(); ++i) {
    if (ROMTable[i].Name == name) return i;
  }
  ADD_FAILURE() << "no ROM " << name;
  return 0;
}

// The exact bytes FullSet stores for this file, so a loaded region can be compared with what went
// into the zip.
std::vector<uint8_t> imageOf(std::string_view name) {
  std::size_t row = rowOf(name);
  return RomBytes(row, ROMTable[row].Size);
}

// The caller keeps offset + size within the region, as every placement below does.
std::vector<uint8_t> slice(std::span<const uint8_t> region, std::size_t offset, std::size_t size) {
  return {region.begin() + static_cast<std::ptrdiff_t>(offset),
          region.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<ZipEntry> setWith(std::string_view name, std::vector<uint8_t> data) {
  std::vector<ZipEntry> set = FullSet();
  set[rowOf(name)].Data = std::move(data);
  return set;
}

// Byte order, not table order: '5.8a' precedes '6.9a', and 'xx.7a' follows '8.10g', unlike the
// placements below.
const std::vector<std::string> allNamesInByteOrder{
    "1.4a", "2.5a", "3.6a", "4.7a", "5.8a", "6.9a", "7.9g", "8.10g",
    "xx.7a", "xx.8a", "zandik.pr1", "zandik.pr2", "zandik.pr3"};

// Where the board expects each image, written out independently of the loader's table.
struct Placement {
  const char* name;
  Region region;
  std::size_t offset;
  std::size_t size;
};
// Offsets are running sums of sizes within each region: Main steps by 8192 (0x2000), Sound, Tiles
// and Sprites by 4096 (0x1000), and PROM holds pr1 at 0x000, pr3 at 0x020 after 32 bytes, and pr2
// at 0x120 after 32 + 256.
constexpr Placement placements[] = {
    {"1.4a", Region::Main, 0x0000, 8192},      {"2.5a", Region::Main, 0x2000, 8192},
    {"3.6a", Region::Main, 0x4000, 8192},      {"4.7a", Region::Main, 0x6000, 8192},
    {"xx.7a", Region::Sound, 0x0000, 4096},    {"xx.8a", Region::Sound, 0x1000, 4096},
    {"8.10g", Region::Tiles, 0x0000, 4096},    {"7.9g", Region::Tiles, 0x1000, 4096},
    {"6.9a", Region::Sprites, 0x0000, 4096},   {"5.8a", Region::Sprites, 0x1000, 4096},
    {"zandik.pr1", Region::PROM, 0x000, 32},   {"zandik.pr3", Region::PROM, 0x020, 256},
    {"zandik.pr2", Region::PROM, 0x120, 256},
};

class LoadTest : public ::testing::Test {
 protected:
  TempDir dir;

  // Writing an existing name again replaces that archive, and later loads can reopen it by path,
  // as the duplicate test does with zandik.zip.
  fs::path zip(const std::string& name, const std::vector<ZipEntry>& entries) {
    fs::path p = dir / name;
    WriteZip(p, entries);
    return p;
  }
};

TEST_F(LoadTest, PlacesEveryImageWhateverTheEntryNameLooksLike) {
  struct Case {
    const char* what;
    std::string (*name)(std::string);
  };
  // Each case renames every entry the same way; every image must still land at its placement, so
  // folders before '/' or '\\' and upper case must not stop a match.
  const Case cases[] = {
      {"as customary", [](std::string n) { return n; }},
      {"upper case",
       [](std::string n) {
         // Casting through unsigned char keeps toupper's argument in range for any byte.
         for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return n;
       }},
      {"inside folders", [](std::string n) { return "set/roms/" + n; }},
      {"behind a backslash", [](std::string n) { return "ROMS\\" + n; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<ROMs> r = Load({zip("zandik.zip", FullSet(c.name))});
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    for (const Placement& p : placements) {
      SCOPED_TRACE(p.name);
      EXPECT_EQ(slice(RegionBytes(r.Value(), p.region), p.offset, p.size), imageOf(p.name));
    }
  }
}

TEST_F(LoadTest, FileLengthDecidesWhetherItCounts) {
  struct Case {
    std::size_t length;
    bool accepted;
  };
  // 8192 is the length of 1.4a: shorter copies are reported missing by name, while longer ones,
  // even past MaxEntryBytes, are accepted with only their first 8192 bytes placed.
  const Case cases[] = {{0, false}, {1, false}, {8191, false}, {8192, true}, {8193, true},
                        {MaxEntryBytes + 4096, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> data = RomBytes(99, c.length);
    Result<ROMs> r = Load({zip("zandik.zip", setWith("1.4a", data))});
    if (!c.accepted) {
      ASSERT_FALSE(r.Ok());
      ASSERT_EQ(r.Error().Kind, Fault::Missing);
      EXPECT_EQ(r.Error().Names, std::vector<std::string>{"1.4a"});
      continue;
    }
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    EXPECT_EQ(slice(r.Value().Main, 0, 8192), std::vector<uint8_t>(data.begin(), data.begin() + 8192));
    EXPECT_EQ(slice(r.Value().Main, 0x2000, 8192), imageOf("2.5a")) << "extra bytes spill over";
  }
}

TEST_F(LoadTest, LaterCopyOfANameWins) {
  std::vector<uint8_t> second = RomBytes(50, 4096);
  std::vector<uint8_t> third = RomBytes(51, 4096);
  std::vector<ZipEntry> first = FullSet();
  first.push_back({"XX.7A", second});  // within one archive, too
  // The later archive's 1.4a is matched despite its folder and upper case, and replaces the first
  // archive's image.
  std::vector<ZipEntry> later{{"roms/1.4A", RomBytes(52, 8192)}, {"xx.7a", third}};

  Result<ROMs> r = Load({zip("zandik.zip", first), zip("zandiks.zip", later)});
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  EXPECT_EQ(slice(r.Value().Main, 0, 8192), RomBytes(52, 8192));
  EXPECT_EQ(slice(r.Value().Sound, 0, 4096), third);

  // Loading only the first archive shows that the duplicate inside it won: Sound starts with the
  // XX.7A copy added last, not FullSet's.
  Result<ROMs> within = Load({dir / "zandik.zip"});
  ASSERT_TRUE(within.Ok());
  EXPECT_EQ(slice(within.Value().Sound, 0, 4096), second);

  // The later copy wins even when it is too short: an earlier full copy does not save it.
  Result<ROMs> shortLater = Load({dir / "zandik.zip", zip("short.zip", {{"7.9g", RomBytes(1, 100)}})});
  ASSERT_FALSE(shortLater.Ok());
  EXPECT_EQ(shortLater.Error().Text, "missing ROM files: 7.9g");
}

TEST_F(LoadTest, DamagedEntryCountsAsAbsent) {
  std::vector<uint8_t> good = imageOf("8.10g");
  std::vector<uint8_t> other = RomBytes(60, 4096);
  // Kept uncompressed so that the image appears verbatim in the file and can be found by its first
  // 64 bytes.
  fs::path later = zip("zandiks.zip", {{"8.10g", other, true}});
  std::vector<uint8_t> bytes = readFile(later);
  auto at = std::search(bytes.begin(), bytes.end(), other.begin(), other.begin() + 64);
  ASSERT_NE(at, bytes.end());
  // Offset 100 lies within the 4096 stored image bytes, so only the data changes, not the headers.
  at[100] ^= 0xFF;  // the stored checksum no longer matches
  writeFile(later, bytes);

  Result<ROMs> r = Load({zip("zandik.zip", FullSet()), later});
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  EXPECT_EQ(slice(r.Value().Tiles, 0, 4096), good) << "the earlier readable copy stands";

  // With an empty 8.10g first and the damaged copy later, no usable copy remains, and the damage
  // is reported as a missing file rather than a failed load.
  Result<ROMs> alone = Load({zip("only.zip", setWith("8.10g", {})), later});
  ASSERT_FALSE(alone.Ok());
  EXPECT_EQ(alone.Error().Text, "missing ROM files: 8.10g");
}

TEST_F(LoadTest, EntryDeclaringGigabytesCannotExhaustMemory) {
  // A stored entry whose headers claim almost 4 GiB while the archive holds 8 KiB.
  std::vector<uint8_t> data = RomBytes(70, 8192);
  // Stored, so the size fields describe the raw bytes directly.
  fs::path p = zip("zandik.zip", {{"1.4a", data, true}});
  std::vector<uint8_t> bytes = readFile(p);
  // Writes 00 FF FF FF, which is 0xFFFFFF00 read little-endian, into a four-byte size field.
  auto patch = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = i == 0 ? 0x00 : 0xFF;
  };
  const uint8_t local[] = {'P', 'K', 3, 4}, central[] = {'P', 'K', 1, 2};
  auto l = std::search(bytes.begin(), bytes.end(), std::begin(local), std::end(local));
  auto c = std::search(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
  ASSERT_NE(l, bytes.end());
  ASSERT_NE(c, bytes.end());
  // In the local header, bytes 18 and 22 hold the compressed and uncompressed sizes; in the
  // central record they sit at 20 and 24.
  for (std::size_t at : {18, 22}) patch(static_cast<std::size_t>(l - bytes.begin()) + at);
  for (std::size_t at : {20, 24}) patch(static_cast<std::size_t>(c - bytes.begin()) + at);
  writeFile(p, bytes);

  Result<ROMs> r = Load({p});
  ASSERT_FALSE(r.Ok());
  // Either refusal passes: the entry dropped as unreadable, leaving all thirteen names missing
  // since it was the only one, or the whole archive rejected with its name as prefix.
  if (r.Error().Kind == Fault::Missing) {
    EXPECT_EQ(r.Error().Names, allNamesInByteOrder);
  } else {
    EXPECT_EQ(r.Error().Text.rfind("zandik.zip: ", 0), 0u) << r.Error().Text;
  }
}

TEST_F(LoadTest, MissingNamesComeInByteOrder) {
  const std::string text =
      "missing ROM files: 1.4a 2.5a 3.6a 4.7a 5.8a 6.9a 7.9g 8.10g xx.7a xx.8a zandik.pr1 "
      "zandik.pr2 zandik.pr3";
  // No archives at all, and an archive with no ROM entries, must both report all thirteen names in
  // byte order.
  for (const std::vector<fs::path>& zips :
       {std::vector<fs::path>{}, std::vector<fs::path>{zip("zandik.zip", {{"readme.txt", {1, 2, 3}}})}}) {
    Result<ROMs> r = Load(zips);
    ASSERT_FALSE(r.Ok());
    ASSERT_EQ(r.Error().Kind, Fault::Missing);
    EXPECT_EQ(r.Error().Names, allNamesInByteOrder);
    EXPECT_EQ(r.Error().Text, text);
  }

  std::vector<ZipEntry> some = FullSet();
  // Three files from different regions are removed; the message lists them sorted, not in table
  // order.
  std::erase_if(some, [](const ZipEntry& e) { return e.Name == "zandik.pr2" || e.Name == "5.8a" || e.Name == "xx.7a"; });
  Result<ROMs> r = Load({zip("some.zip", some)});
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Text, "missing ROM files: 5.8a xx.7a zandik.pr2");
}

TEST_F(LoadTest, ArchiveThatCannotBeOpenedStopsTheLoad) {
  fs::path good = zip("good.zip", FullSet());
  // 300 bytes of 'x' have no zip structure, so opening fails.
  fs::path text = dir / "notes.zip";
  writeFile(text, std::vector<uint8_t>(300, 'x'));
  fs::path folder = dir / "sub" / "zandik.zip";
  // A directory bearing a .zip name cannot be opened as an archive either.
  fs::create_directories(folder);
  fs::path absent = dir / "absent.zip";

  struct Case {
    std::vector<fs::path> zips;
    std::string name;
  };
  // A bad archive stops the load whether it comes before or after a complete set, and the message
  // names only its base name, such as notes.zip for the full path.
  const Case cases[] = {
      {{text}, "notes.zip"},
      {{folder}, "zandik.zip"},
      {{absent}, "absent.zip"},
      {{good, text}, "notes.zip"},
      {{text, good}, "notes.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zips.back().string());
    Result<ROMs> r = Load(c.zips);
    ASSERT_FALSE(r.Ok());
    const Error& e = r.Error();
    EXPECT_EQ(e.Kind, Fault::Failed);
    EXPECT_TRUE(e.Names.empty());
    // "<zip>: " and the reader's own words.
    EXPECT_EQ(e.Text.rfind(c.name + ": ", 0), 0u) << e.Text;
    EXPECT_GT(e.Text.size(), c.name.size() + 2) << e.Text;
  }
}

TEST(LoadErrorTest, MissingFilesStayKnownThroughContext) {
  const Error inner = Missing({"7.9g", "8.10g"});
  EXPECT_EQ(inner.Text, "missing ROM files: 7.9g 8.10g");
  // Each Within prefixes its context and ': ', while Kind and Names pass through from the
  // innermost error; a plain Error from text is Failed.
  const Error outer = Within("ctx", Within("zandik.zip", inner));
  EXPECT_EQ(outer.Text, "ctx: zandik.zip: missing ROM files: 7.9g 8.10g");
  EXPECT_EQ(outer.Kind, Fault::Missing);
  EXPECT_EQ(outer.Names, (std::vector<std::string>{"7.9g", "8.10g"}));
  EXPECT_EQ(Within("a.zip", Error("Not a zip archive")).Kind, Fault::Failed);
}

TEST(BaseNameTest, TakesTheLastComponent) {
  // BaseName drops a trailing slash ('a/roms/' gives 'roms'), turns the empty string into '.', and
  // keeps the root as '/'.
  const std::pair<const char*, const char*> cases[] = {
      {"zandik.zip", "zandik.zip"}, {"/a/b/zandik.zip", "zandik.zip"}, {"a/roms/", "roms"},
      {"", "."},                    {"/", "/"},                         {"./x.zip", "x.zip"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(BaseName(in), want) << in;
}

}  // namespace
}  // namespace zandik::assets
