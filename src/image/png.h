// PNG files for RGBA buffers: golden images in tests, screenshots from the tools.
#pragma once

#include <string>

#include "image/image.h"

namespace zandik::image {

// Writes img as an 8-bit RGBA PNG. Returns an empty string, or the error. The file is
// written in place, and a failed write removes whatever is at the path: give it a
// fresh name, or encode (EncodePNG) and write through persist::OutFile.
std::string WritePNG(const std::string& path, const RGBA& img);

// Encodes img as an 8-bit RGBA PNG into out. Returns an empty string, or the error.
std::string EncodePNG(const RGBA& img, std::string& out);

// Reads any PNG into an RGBA buffer at the origin. Returns an empty string, or the error.
std::string ReadPNG(const std::string& path, RGBA& out);

}  // namespace zandik::image
