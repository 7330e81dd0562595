#include <string>
#include <vector>

#include "cabinet/roms.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;

std::string romProblem(const assets::LoadError& err, const std::vector<fs::path>& zips) {
  if (zips.empty()) {
    return "ROM set not found.\n\nPut zandik.zip next to\nzandik.exe, or drag the zip\nonto the exe.";
  }
  const assets::MissingError* missing = assets::FindMissing(err);
  if (missing == nullptr) return "Could not load the ROMs:\n" + err.Error();
  std::string text = "Found:\n";
  for (const fs::path& zip : zips) text += "  " + assets::BaseName(zip) + "\n";
  text += "\nbut these files are missing:\n";
  for (std::size_t i = 0; i < missing->Missing.size(); ++i) {
    text += " " + missing->Missing[i];
    if (i % 4 == 3) text += "\n";
  }
  return text;
}

}  // namespace zandik::cabinet
