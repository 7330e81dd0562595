// Writes ROM set zips for tests of the program's start-up.
#pragma once

#include <string>

namespace zandik::testzip {

// A zip holding all thirteen ROM files at their full sizes (filled with
// zeros, which the program happily runs); with `drop`, that file is left out.
// Returns false if the zip cannot be written.
bool WriteROMSet(const std::string& path, const std::string& drop = "");

}  // namespace zandik::testzip
