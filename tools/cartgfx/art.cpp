/*
 * Turns text art and a colour table into the board's graphics ROM and colour PROM bytes.
 * ParseSheet reads blocks of upright pixel art into a map from code to element. BuildImage turns
 * each element into board order with BoardOrder and packs them into bit planes with EncodeGfx,
 * which takes its per-pixel bit offsets from layout. UprightOrder undoes BoardOrder. BuildPROM
 * reads its table in one pass, so a colour must be defined on an earlier line than any group that
 * names it.
 */
#include "art.h"

#include <array>
#include <cctype>
#include <sstream>

namespace zandik::cartgfx {
namespace {

// Only upper-case hex digits are pixels; lower case and anything else give -1, which ParseSheet
// reports as a bad pixel.
int pixelValue(char c) {
  if (c == '.') return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string at(int line, const std::string& why) { return "line " + std::to_string(line) + ": " + why; }

// Bit positions of one element, as the board's decoder walks them.
struct Layout {
  // x[i] and y[i] are the bit offsets of pixel column i and row i inside one element; bits is one
  // element's stride within a ROM half.
  std::array<int, 16> x{}, y{};
  int bits = 0;
};

// Example: column 5 lies at 1 + 64 = 65 and row 9 at 8 + 256 = 264.
Layout layout(int size) {
  Layout l;
  for (int i = 0; i < size; ++i) {
    // Four pixels share a byte; each further group of four is 8 bytes (64 bits) on.
    l.x[i] = (i & 3) + (i >> 2) * 64;
    // Rows are one byte apart; a sprite's lower half follows its upper strips 32 bytes on.
    l.y[i] = (i & 7) * 8 + (i >> 3) * 256;
  }
  // A tile's 64 pixels take two bits each per half, 128 bits; a sprite's 256 pixels take 512. The
  // largest offset plus plane offset 4 stays inside: 56 + 67 + 4 = 127 for tiles, 312 + 195 + 4 =
  // 511 for sprites.
  l.bits = size == 8 ? 128 : 512;
  return l;
}

}  // namespace

// Each block is checked before any of its codes is stored. Codes already in out, from earlier
// blocks or from the caller, count as drawn twice.
bool ParseSheet(const std::string& text, Kind kind, std::map<int, Element>& out, std::string& err) {
  const int size = Size(kind);
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '@') {
      err = at(lineNo, "expected \"@ <code>\" before art rows");
      return false;
    }
    int first = 0;
    try {
      // Base 0 accepts decimal, 0x hex or 0-prefixed octal; stoi skips the spaces after '@'.
      first = std::stoi(line.substr(1), nullptr, 0);
    } catch (...) {
      err = at(lineNo, "bad code \"" + line.substr(1) + "\"");
      return false;
    }
    std::vector<Element> block;
    // Rows are the very next lines, so a blank or '#' line inside a block counts as a row and
    // fails the width check.
    for (int row = 0; row < size; ++row) {
      if (!std::getline(in, line)) {
        err = at(lineNo, "block ends after " + std::to_string(row) + " rows");
        return false;
      }
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // n elements take n * size characters plus n - 1 spaces. For tiles, a 17-character row gives
      // n = 18 / 9 = 2 and passes; an 18-character row also gives n = 2 but fails, since 2 * 9 - 1
      // = 17.
      const size_t n = (line.size() + 1) / static_cast<size_t>(size + 1);
      if (n == 0 || line.size() != n * (size + 1) - 1) {
        err = at(lineNo, "row must be elements of " + std::to_string(size) + " characters separated by one space");
        return false;
      }
      if (row == 0) block.assign(n, Element(size * size, 0));
      if (n != block.size()) {
        err = at(lineNo, "row holds " + std::to_string(n) + " elements, the block's first row " +
                             std::to_string(block.size()));
        return false;
      }
      for (size_t e = 0; e < n; ++e) {
        const size_t base = e * (size + 1);
        if (e + 1 < n && line[base + size] != ' ') {
          err = at(lineNo, "elements must be separated by one space");
          return false;
        }
        for (int x = 0; x < size; ++x) {
          const int v = pixelValue(line[base + x]);
          if (v < 0) {
            err = at(lineNo, std::string("bad pixel '") + line[base + x] + "'");
            return false;
          }
          block[e][row * size + x] = static_cast<uint8_t>(v);
        }
      }
    }
    // Codes are checked only after all rows are read, so these errors name the block's last row.
    for (size_t e = 0; e < block.size(); ++e) {
      const int code = first + static_cast<int>(e);
      if (code < 0 || code >= Count(kind)) {
        err = at(lineNo, "code " + std::to_string(code) + " out of range");
        return false;
      }
      if (out.count(code)) {
        err = at(lineNo, "code " + std::to_string(code) + " drawn twice");
        return false;
      }
      out[code] = block[e];
    }
  }
  return true;
}

// Board order (tx, ty) against upright art (gx across, gy down). The monitor is turned a
// quarter clockwise, so the board's x runs down the upright picture and its y runs right
// to left; the sprite hardware additionally reads its columns mirrored.
Element BoardOrder(const Element& upright, Kind kind) {
  const int s = Size(kind);
  Element b(s * s, 0);
  for (int ty = 0; ty < s; ++ty) {
    for (int tx = 0; tx < s; ++tx) {
      // For a tile, board pixel (0, 0) takes upright (gx 7, gy 0), the top-right pixel; for a
      // sprite the mirrored columns make it (15, 15), the bottom-right one.
      const int gx = s - 1 - ty;
      const int gy = kind == Kind::Tile ? tx : s - 1 - tx;
      b[ty * s + tx] = upright[gy * s + gx];
    }
  }
  return b;
}

Element UprightOrder(const Element& board, Kind kind) {
  const int s = Size(kind);
  Element u(s * s, 0);
  for (int ty = 0; ty < s; ++ty) {
    for (int tx = 0; tx < s; ++tx) {
      // The same mapping as BoardOrder with the copy reversed; it is one-to-one, so every upright
      // pixel is written exactly once.
      const int gx = s - 1 - ty;
      const int gy = kind == Kind::Tile ? tx : s - 1 - tx;
      u[gy * s + gx] = board[ty * s + tx];
    }
  }
  return u;
}

std::vector<uint8_t> EncodeGfx(const std::vector<Element>& elements, int size, size_t bytes) {
  std::vector<uint8_t> data(bytes, 0);
  // half is the bit where the ROM's second half begins: for 8,192 bytes, bit 32768, byte 4096.
  const int half = static_cast<int>(bytes * 8 / 2);
  // Planes for value bits 3, 2, 1, 0.
  const std::array<int, 4> planes = {half + 4, half, 4, 0};
  const Layout l = layout(size);
  for (size_t e = 0; e < elements.size(); ++e) {
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const int v = elements[e][y * size + x];
        for (int p = 0; p < 4; ++p) {
          if (!((v >> (3 - p)) & 1)) continue;
          // Bits count from each byte's top bit. Example: pixel (0, 0) of element 0 with value 15
          // sets 0x80 and 0x08 in byte 0 and in byte 4096; value 0 sets nothing, so data must
          // start zeroed.
          const size_t pos = e * l.bits + planes[p] + l.y[y] + l.x[x];
          data[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
        }
      }
    }
  }
  return data;
}

bool BuildImage(const std::string& sheet, Kind kind, std::vector<uint8_t>& image, std::string& err) {
  std::map<int, Element> art;
  if (!ParseSheet(sheet, kind, art, err)) return false;
  const int s = Size(kind);
  // Codes the sheet never drew stay value 0. ParseSheet keeps every code below Count(kind); 256
  // tiles at 128 bits or 64 sprites at 512 bits fill exactly one 32768-bit half.
  std::vector<Element> elements(Count(kind), Element(s * s, 0));
  for (const auto& [code, px] : art) elements[code] = BoardOrder(px, kind);
  image = EncodeGfx(elements, s, 8192);
  return true;
}

bool BuildPROM(const std::string& table, std::vector<uint8_t>& prom, std::string& err) {
  // Palette at bytes 0-31, sixteen 16-entry tile groups from 32, sixteen sprite groups from 288.
  prom.assign(544, 0);
  std::map<std::string, int> names;
  std::array<bool, 32> defined{};
  std::istringstream in(table);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string what;
    if (!(words >> what)) continue;
    if (what == "colour") {
      std::string name;
      int index = -1, r = -1, g = -1, b = -1;
      if (!(words >> index >> name >> r >> g >> b) || index < 0 || index > 31 || r < 0 || r > 7 || g < 0 ||
          g > 7 || b < 0 || b > 3) {
        err = at(lineNo, "expected: colour <0-31> <name> <red 0-7> <green 0-7> <blue 0-3>");
        return false;
      }
      if (defined[index] || names.count(name)) {
        err = at(lineNo, "colour " + name + " defined twice");
        return false;
      }
      defined[index] = true;
      names[name] = index;
      // Red takes bits 0-2, green 3-5, blue 6-7: r 7, g 0, b 3 packs to 0x07 | 0xC0 = 0xC7.
      prom[index] = static_cast<uint8_t>(r | g << 3 | b << 6);
    } else if (what == "tiles" || what == "sprites") {
      const bool tiles = what == "tiles";
      int group = -1;
      if (!(words >> group) || group < 0 || group > 15) {
        err = at(lineNo, "expected a group number 0-15");
        return false;
      }
      std::array<int, 16> entries;
      entries.fill(-1);
      size_t next = 0;  // the value the next name colours
      std::string word;
      while (words >> word) {
        // "<hex digit>=<name>" moves on to that value first.
        std::string name = word;
        // "A=red" sets next to 10, so red colours value 10 and the following name value 11. A bare
        // "3=" has nothing after '=' and is looked up as a colour name.
        if (word.size() > 2 && word[1] == '=' && std::isxdigit(static_cast<unsigned char>(word[0]))) {
          next = static_cast<size_t>(std::stoi(word.substr(0, 1), nullptr, 16));
          name = word.substr(2);
        }
        if (next >= 16 || entries[next] >= 0) {
          err = at(lineNo, "a group colours each value 0-15 once");
          return false;
        }
        auto it = names.find(name);
        if (it == names.end()) {
          err = at(lineNo, "unknown colour " + name);
          return false;
        }
        const int p = it->second;
        if (tiles ? p < 16 : p >= 16) {
          err = at(lineNo, name + (tiles ? " is a sprite colour (0-15)" : " is a tile colour (16-31)"));
          return false;
        }
        // Only the low four bits are stored: tile entries hold the palette index less 16, sprite
        // entries the index itself.
        entries[next++] = p & 15;
      }
      if (entries[0] < 0) {
        err = at(lineNo, "a group starts with the colour of value 0");
        return false;
      }
      const size_t base = (tiles ? 32 : 288) + group * 16;
      // Tile group 2, for instance, fills bytes 64 to 79; values no name reached copy value 0's
      // entry.
      for (size_t v = 0; v < 16; ++v) prom[base + v] = static_cast<uint8_t>(entries[v] >= 0 ? entries[v] : entries[0]);
    } else {
      err = at(lineNo, "unknown line \"" + what + "\"");
      return false;
    }
  }
  return true;
}

}  // namespace zandik::cartgfx
