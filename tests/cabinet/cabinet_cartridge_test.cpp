// The bundled cartridge played through the whole cabinet: keys in, a game counted,
// sound out through the ring and the statistics on disk at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cabinet_fixture.h"

namespace zandik::cabinet {
namespace {

namespace fs = std::filesystem;

TEST_F(CabinetTest, CartridgeGameFromCoinToSavedStatistics) {
  const fs::path cart = fs::path(ZANDIK_BINARY_DIR) / "cartridge" / "zandik.zip";
  if (!fs::exists(cart)) GTEST_SKIP() << "the bundled cartridge is not built";
  auto r = New(p, {cart}, Options{.ConfigDir = dir.Path()});
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  c = std::move(r.Value());

  // The player pulls each update's worth, as the device would; the loudest sample tells
  // whether the sound made it through.
  int loudest = 0;
  auto update = [&] {
    step();
    std::vector<uint8_t> pcm = p.Players()[0]->Pull(800 * 4);
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      loudest = std::max(loudest, std::abs(static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8)));
    }
  };
  for (int i = 0; i < 120; i++) update();
  p.KeyDown(Key::Digit5);
  update();
  p.KeyUp(Key::Digit5);
  for (int i = 0; i < 60; i++) update();
  EXPECT_FALSE(c->machine().Tracker().Active);
  p.KeyDown(Key::Digit1);
  update();
  p.KeyUp(Key::Digit1);
  for (int i = 0; i < 300 && !c->machine().Tracker().Active; i++) update();
  ASSERT_TRUE(c->machine().Tracker().Active);
  EXPECT_EQ(c->machine().Tracker().Life.Games, 1);
  for (int i = 0; i < 120; i++) update();
  EXPECT_GT(loudest, 1000);

  c->Close();
  EXPECT_NE(read("stats.json").find("\"Games\": 1,"), std::string::npos) << read("stats.json");
}

}  // namespace
}  // namespace zandik::cabinet
