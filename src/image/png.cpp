/*
 * Moves RGBA buffers to and from PNG files or memory through libpng's simplified API, and reports
 * each failure as a non-empty string that starts with "png: ". The two writers build their
 * description with describe, then hand libpng the first row and the buffer's stride. Every failure
 * after describe goes through failure(), which copies the library's message before releasing its
 * state.
 */
#include "image/png.h"

#include <png.h>

#include <cstring>

namespace zandik::image {

namespace {

// The simplified-API description of an RGBA image to be written.
png_image describe(const RGBA& img) {
  png_image p;
  // The simplified API expects a zeroed struct with its version set before the first call.
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  p.width = static_cast<png_uint_32>(img.Width());
  p.height = static_cast<png_uint_32>(img.Height());
  p.format = PNG_FORMAT_RGBA;
  return p;
}

// The library's message for a failed call, with its state released.
std::string failure(png_image& p) {
  std::string err = std::string("png: ") + p.message;
  png_image_free(&p);
  return err;
}

}  // namespace

std::string WritePNG(const std::string& path, const RGBA& img) {
  if (img.Width() <= 0 || img.Height() <= 0) return "png: empty image";
  png_image p = describe(img);
  if (!png_image_write_to_file(&p, path.c_str(), 0, img.Row(img.Rect.MinY), img.Stride, nullptr)) return failure(p);
  return {};
}

std::string EncodePNG(const RGBA& img, std::string& out) {
  if (img.Width() <= 0 || img.Height() <= 0) return "png: empty image";
  png_image p = describe(img);
  // The first call only measures.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&p, nullptr, &size, 0, img.Row(img.Rect.MinY), img.Stride, nullptr)) {
    return failure(p);
  }
  // The second call writes the image and sets size to the bytes it used, so out is then trimmed to
  // exactly the encoded length.
  out.resize(size);
  if (!png_image_write_to_memory(&p, out.data(), &size, 0, img.Row(img.Rect.MinY), img.Stride, nullptr)) {
    out.clear();
    return failure(p);
  }
  out.resize(size);
  return {};
}

std::string ReadPNG(const std::string& path, RGBA& out) {
  png_image p;
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) {
    return std::string("png: ") + p.message;
  }
  // Asking for RGBA here makes libpng convert whatever the file holds into four bytes per pixel,
  // which matches the buffer built next.
  p.format = PNG_FORMAT_RGBA;
  RGBA img(static_cast<int>(p.width), static_cast<int>(p.height));
  if (!png_image_finish_read(&p, nullptr, img.Pix.data(), img.Stride, nullptr)) return failure(p);
  out = std::move(img);
  return {};
}

}  // namespace zandik::image
