/*
 * Builds the ROM problem window's text. With no zips it gives a placement hint, with an error
 * other than missing files it gives that error, and otherwise it lists the zips found and the
 * names missing.
 */
#include <string>
#include <vector>

#include "cabinet/roms.h"

namespace zandik::cabinet {
namespace fs = std::filesystem;

std::string romProblem(const Error& err, const std::vector<fs::path>& zips) {
  if (zips.empty()) {
    return "ROM set not found.\n\nPut zandik.zip next to\nzandik.exe, or drag the zip\nonto the exe.";
  }
  if (err.Kind != Fault::Missing) return "Could not load the ROMs:\n" + err.Text;
  std::string text = "Found:\n";
  for (const fs::path& zip : zips) text += "  " + assets::BaseName(zip) + "\n";
  text += "\nbut these files are missing:\n";
  // Names run four to a line: i % 4 == 3 puts a line feed after the 4th, 8th and so on, and a
  // short last line ends without one.
  for (std::size_t i = 0; i < err.Names.size(); ++i) {
    text += " " + err.Names[i];
    if (i % 4 == 3) text += "\n";
  }
  return text;
}

}  // namespace zandik::cabinet
