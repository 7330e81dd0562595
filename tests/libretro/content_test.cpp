// The core's content, options and life cycle: bad content refused with the ROM problem
// text in the front end's log, the DIP options reaching the game only at a machine
// reset, and unloading, reloading and reopening the library in one process.
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

namespace zandik::testing {
namespace {

namespace fs = std::filesystem;

const std::string corePath = ZANDIK_CORE;
const std::string cartridge = ZANDIK_CARTRIDGE;

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(ZANDIK_BINARY_DIR) / "tests" / "libretro" / "scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string allLog(const Host& h) {
  std::string s;
  for (const std::string& line : h.log) s += line;
  return s;
}

// The cartridge's entries, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> cartridgeEntries() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  int code = 0;
  zip_t* za = zip_open(cartridge.c_str(), ZIP_RDONLY, &code);
  if (za == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); i++) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::vector<uint8_t> data(st.size);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out.emplace_back(st.name, std::move(data));
  }
  zip_close(za);
  return out;
}

// A zip of the cartridge's entries for which keep(name) holds.
void writeZip(const fs::path& path, bool (*keep)(const std::string&)) {
  auto entries = cartridgeEntries();
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  for (auto& [name, data] : entries) {
    if (!keep(name)) continue;
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  ASSERT_EQ(zip_close(za), 0);
}

TEST(LibretroContent, BadContentIsRefusedWithTheRomProblemTextInTheLog) {
  const fs::path dir = scratch("bad");
  std::ofstream(dir / "broken.zip") << "this is not a zip archive";
  writeZip(dir / "partial.zip", [](const std::string& n) { return n != "7.9g" && n != "8.10g"; });

  struct Case {
    std::string path;
    bool nullInfo;
    std::string want;
  };
  const std::vector<Case> cases = {
      {(dir / "missing.zip").string(), false, "Could not load the ROMs:\nmissing.zip: "},
      {(dir / "broken.zip").string(), false, "Could not load the ROMs:\nbroken.zip: "},
      {dir.string(), false, "Could not load the ROMs:\nbad: "},
      {(dir / "partial.zip").string(), false,
       "Found:\n  partial.zip\n\nbut these files are missing:\n 7.9g 8.10g"},
      {"", false, "ROM set not found."},
      {"", true, "ROM set not found."},
  };
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    h.log.clear();
    if (c.nullInfo) {
      EXPECT_FALSE(h.load_game(nullptr));
    } else {
      EXPECT_FALSE(h.Load(c.path.c_str()));
    }
    EXPECT_NE(allLog(h).find(c.want), std::string::npos) << allLog(h);
    // Nothing is loaded: running and asking for memory are harmless.
    h.run();
    EXPECT_EQ(h.memory_data(RETRO_MEMORY_SYSTEM_RAM), nullptr);
  }
  EXPECT_EQ(h.videoCalls, 0u);
  // The good content still loads afterwards.
  EXPECT_TRUE(h.Load(cartridge.c_str())) << allLog(h);
}

// As the desktop program reads zandik.zip and then zandiks.zip, the core reads a
// zandiks.zip beside the zandik.zip it is given, and no other zip's neighbour.
TEST(LibretroContent, AZandikZipTakesTheZandiksZipBesideIt) {
  const fs::path dir = scratch("pair");
  writeZip(dir / "zandik.zip", [](const std::string& n) { return n != "1.4a"; });
  writeZip(dir / "zandiks.zip", [](const std::string& n) { return n == "1.4a"; });
  fs::copy_file(dir / "zandik.zip", dir / "other.zip");

  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  EXPECT_TRUE(h.Load((dir / "zandik.zip").c_str())) << allLog(h);
  h.unload_game();
  EXPECT_FALSE(h.Load((dir / "other.zip").c_str()));
  EXPECT_NE(allLog(h).find(" 1.4a"), std::string::npos) << allLog(h);
}

TEST(LibretroOptions, OneOptionPerDipFieldNamedAsTheSheetWithItsFactorySetting) {
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  const std::vector<std::string> keys = {"zandik_view",      "zandik_dip_coin_a",     "zandik_dip_coin_b",
                                         "zandik_dip_lives", "zandik_dip_cabinet",    "zandik_dip_bonus_life",
                                         "zandik_dip_difficulty", "zandik_dip_demo_sounds"};
  EXPECT_EQ(h.optionKeys, keys);
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"zandik_dip_coin_a", "1 COIN 1 CREDIT"},  {"zandik_dip_coin_b", "1 COIN 1 CREDIT"},
      {"zandik_dip_lives", "3"},                 {"zandik_dip_cabinet", "UPRIGHT"},
      {"zandik_dip_bonus_life", "50K AND EVERY 80K"}, {"zandik_dip_difficulty", "1 (EASIEST)"},
      {"zandik_dip_demo_sounds", "ON"},          {"zandik_view", "classic"}};
  for (const auto& [key, value] : defaults) EXPECT_EQ(h.defaults[key], value) << key;
  EXPECT_EQ(h.descs["zandik_dip_bonus_life"], "BONUS LIFE");
  EXPECT_EQ(h.choices["zandik_dip_coin_a"].size(), 16u);
  EXPECT_EQ(h.choices["zandik_dip_coin_a"].back(), "FREE PLAY");
  EXPECT_EQ(h.choices["zandik_dip_coin_b"].back(), "INVALID");
  EXPECT_EQ(h.choices["zandik_dip_lives"], (std::vector<std::string>{"3", "4", "5", "255 (CHEAT)"}));
  EXPECT_EQ(h.choices["zandik_dip_difficulty"].size(), 8u);
  for (const std::string& key : keys) {
    if (key == "zandik_view") continue;
    EXPECT_NE(h.infos[key].find("next machine reset"), std::string::npos) << key;
  }
  EXPECT_EQ(h.infos["zandik_dip_lives"].rfind("SW2-1,2", 0), 0u) << h.infos["zandik_dip_lives"];
}

TEST(LibretroOptions, FrontEndsWithoutTheSecondOptionsApiGetPlainVariables) {
  Host h(corePath, 0);
  ASSERT_TRUE(h.Ok()) << h.Error();
  ASSERT_EQ(h.v1Lines.size(), 8u);
  EXPECT_EQ(h.v1Lines[0], "zandik_view=View; classic|landscape|landscape with ZANDIK+");
  EXPECT_EQ(h.v1Lines[3], "zandik_dip_lives=LIVES (at the next reset); 3|4|5|255 (CHEAT)");
}

// The game reads its DIP switches at reset (cfgcoin, cfgdip, freeplay in work RAM): an
// option change waits for the next machine reset, by the front end or by R3.
TEST(LibretroOptions, DipChangesReachTheGameAtTheNextMachineReset) {
  constexpr size_t cfgcoin = 0x07, cfgdip = 0x08, freeplay = 0x19;
  struct Case {
    const char* key;
    const char* value;
    uint8_t dsw0, dsw1;
  };
  const std::vector<Case> cases = {
      {"zandik_dip_coin_a", "FREE PLAY", 0xF0, 0x7B},
      {"zandik_dip_coin_b", "2 COINS 1 CREDIT", 0x8F, 0x7B},
      {"zandik_dip_lives", "255 (CHEAT)", 0xFF, 0x78},
      {"zandik_dip_difficulty", "8 (HARDEST)", 0xFF, 0x0B},
      {"zandik_dip_demo_sounds", "OFF", 0xFF, 0xFB},
  };
  for (bool byPad : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (byPad ? " by R3" : " by the front end"));
      Host h(corePath);
      ASSERT_TRUE(h.Ok()) << h.Error();
      ASSERT_TRUE(h.Load(cartridge.c_str()));
      h.Step(30);
      const auto* ram = static_cast<const uint8_t*>(h.memory_data(RETRO_MEMORY_SYSTEM_RAM));
      ASSERT_EQ(h.memory_size(RETRO_MEMORY_SYSTEM_RAM), 2048u);
      EXPECT_EQ(ram[cfgcoin], 0xFF);
      EXPECT_EQ(ram[cfgdip], 0x7B);

      h.SetOption(c.key, c.value);
      h.Step(30);
      EXPECT_EQ(ram[cfgcoin], 0xFF) << "not before the reset";
      EXPECT_EQ(ram[cfgdip], 0x7B) << "not before the reset";

      if (byPad) {
        h.script = [&h](int f) { return f == h.frame && f == 60 ? PadFrame{1u << RETRO_DEVICE_ID_JOYPAD_R3} : PadFrame{}; };
      } else {
        h.reset();
      }
      h.Step(30);
      EXPECT_EQ(ram[cfgcoin], c.dsw0);
      EXPECT_EQ(ram[cfgdip], c.dsw1);
      EXPECT_EQ(ram[freeplay], c.dsw0 == 0xF0 ? 1 : 0);
    }
  }
}

// Options set before loading are those the board starts with.
TEST(LibretroOptions, OptionsSetBeforeLoadingHoldFromTheStart) {
  Host h(corePath);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.values["zandik_dip_lives"] = "5";
  ASSERT_TRUE(h.Load(cartridge.c_str()));
  h.Step(30);
  const auto* ram = static_cast<const uint8_t*>(h.memory_data(RETRO_MEMORY_SYSTEM_RAM));
  EXPECT_EQ(ram[0x08], 0x79);
}

// Runs the cartridge for a while with a coin and a start; the pictures' and samples'
// digest.
uint64_t playDigest(Host& h) {
  h.script = [](int f) {
    PadFrame p;
    if (f == 30) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_SELECT;
    if (f >= 60 && f < 63) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_START;
    if (f >= 100) p.Buttons = 1u << RETRO_DEVICE_ID_JOYPAD_B;
    return p;
  };
  h.keepPictures = true;
  h.Step(200);
  uint64_t d = 1469598103934665603ull;
  auto mix = [&d](uint64_t v) { d = (d ^ v) * 1099511628211ull; };
  for (const Picture& p : h.pictures) {
    for (uint32_t px : p.Px) mix(px);
  }
  for (int16_t s : h.audio) mix(static_cast<uint16_t>(s));
  return d;
}

// Unloading and loading again, and closing and reopening the library, give the same
// game from the start; run under AddressSanitizer this also shows nothing leaks or is
// used after being freed.
TEST(LibretroLifecycle, UnloadReloadAndReopenPlayTheSameGame) {
  uint64_t first = 0;
  {
    Host h(corePath);
    ASSERT_TRUE(h.Ok()) << h.Error();
    ASSERT_TRUE(h.Load(cartridge.c_str()));
    first = playDigest(h);

    h.unload_game();
    EXPECT_EQ(h.memory_data(RETRO_MEMORY_SYSTEM_RAM), nullptr);
    h.run();
    Host& again = h;
    again.pictures.clear();
    again.audio.clear();
    again.frame = 0;
    ASSERT_TRUE(again.Load(cartridge.c_str()));
    EXPECT_EQ(playDigest(again), first);
  }
  for (int i = 0; i < 2; i++) {
    Host h(corePath);
    ASSERT_TRUE(h.Ok()) << h.Error();
    ASSERT_TRUE(h.Load(cartridge.c_str()));
    EXPECT_EQ(playDigest(h), first);
  }
}

}  // namespace
}  // namespace zandik::testing
