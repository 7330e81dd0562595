/*
 * Tests the RGBA pixel buffer and the PNG reader and writer. RGBA keeps four bytes per pixel, row
 * after row, Stride bytes apart; Offset, Set, At and In all index that one layout. The PNG tests
 * write an image to a temporary file or to memory, read it back, and compare both the rectangle
 * and the raw pixel bytes. An empty returned string means success, and any other string is the
 * error.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "image/png.h"

namespace zandik::image {
namespace {

TEST(RGBA, LayoutFollowsRectAndStride) {
  RGBA img(5, 3);
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(img.Height(), 3);
  EXPECT_EQ(img.Stride, 20);
  EXPECT_EQ(img.Pix.size(), 60u);
  img.Set(4, 2, {1, 2, 3, 4});
  // Row 2 starts at byte 2 × 20 = 40 and column 4 adds 16, so this pixel's four channels are
  // Pix[56] through Pix[59].
  EXPECT_EQ(img.Offset(4, 2), 2u * 20 + 4 * 4);
  EXPECT_EQ(img.Pix[56], 1);
  EXPECT_EQ(img.Pix[59], 4);
  EXPECT_EQ(img.At(4, 2), (Color{1, 2, 3, 4}));
  EXPECT_TRUE(img.In(0, 0));
  EXPECT_FALSE(img.In(5, 0));
  EXPECT_FALSE(img.In(0, 3));
  EXPECT_FALSE(img.In(-1, 0));
}

TEST(RGBA, NegativeSizeIsEmpty) {
  RGBA img(-2, 4);
  EXPECT_EQ(img.Width(), 0);
  EXPECT_TRUE(img.Pix.empty());
}

TEST(PNG, RoundTripKeepsEveryChannel) {
  RGBA img(7, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      img.Set(x, y, {uint8_t(x * 30), uint8_t(y * 60), uint8_t(x + y), uint8_t(255 - x)});
  auto path = std::filesystem::temp_directory_path() / "zandik_png_test.png";
  // An empty string from WritePNG or ReadPNG means the call succeeded.
  ASSERT_EQ(WritePNG(path.string(), img), "");
  RGBA back;
  ASSERT_EQ(ReadPNG(path.string(), back), "");
  std::filesystem::remove(path);
  EXPECT_EQ(back.Rect, img.Rect);
  EXPECT_EQ(back.Pix, img.Pix);
}

TEST(PNG, EncodedInMemoryReadsBackAsTheSamePixels) {
  RGBA img(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) img.Set(x, y, {uint8_t(x * 50), uint8_t(y * 90), 7, uint8_t(200 + x)});
  std::string bytes;
  ASSERT_EQ(EncodePNG(img, bytes), "");
  ASSERT_GT(bytes.size(), 8u);
  auto path = std::filesystem::temp_directory_path() / "zandik_png_encode_test.png";
  // ReadPNG only takes a path, so the encoded bytes go to a file before they are decoded.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  RGBA back;
  ASSERT_EQ(ReadPNG(path.string(), back), "");
  std::filesystem::remove(path);
  EXPECT_EQ(back.Pix, img.Pix);
  // An image with no pixels cannot be encoded, so EncodePNG returns an error.
  EXPECT_NE(EncodePNG(RGBA(0, 0), bytes), "");
}

TEST(PNG, MissingFileIsAnError) {
  RGBA back;
  EXPECT_NE(ReadPNG("/nonexistent/zandik.png", back), "");
}

}  // namespace
}  // namespace zandik::image
