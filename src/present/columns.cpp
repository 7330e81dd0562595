#include "present/columns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dipui/font.h"

namespace zandik::present {

namespace {

// The part of the w x h rectangle at (x, y) inside img, as [x0, x1) x [y0, y1).
struct Box {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box inside(const image::RGBA& img, int64_t x, int64_t y, int64_t w, int64_t h) {
  const int64_t x0 = std::max<int64_t>(x, img.Rect.MinX), y0 = std::max<int64_t>(y, img.Rect.MinY);
  const int64_t x1 = std::min<int64_t>(x + w, img.Rect.MaxX), y1 = std::min<int64_t>(y + h, img.Rect.MaxY);
  if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

uint32_t pack(image::Color c) {
  const uint8_t b[4] = {c.R, c.G, c.B, c.A};
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

uint32_t load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Open-addressing counter of packed colours. A count of 0 marks a free slot, so
// only the counts need clearing between pieces.
struct ColourCount {
  uint32_t* keys;
  uint32_t* counts;
  size_t mask;

  uint32_t add(uint32_t c, uint32_t k) {
    size_t i = hash(c);
    while (counts[i] != 0 && keys[i] != c) i = (i + 1) & mask;
    keys[i] = c;
    return counts[i] += k;
  }
  uint32_t get(uint32_t c) const {
    size_t i = hash(c);
    while (counts[i] != 0 && keys[i] != c) i = (i + 1) & mask;
    return counts[i];
  }
  size_t hash(uint32_t c) const {
    return static_cast<size_t>((c * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
};

// The score pieces are at most 80 x 16 pixels; this table holds them at a load
// under one half without touching the heap.
constexpr size_t fixedSlots = 4096;

// The most frequent colour of the block [x0, x1) x [y0, y1) of src, the first met in
// row-major order among equals; for blocks of any number of colours.
uint32_t mostFrequent(const image::RGBA& src, int x0, int y0, int x1, int y1) {
  const size_t n = static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0);
  size_t slots = 64;
  while (slots < 2 * n) slots *= 2;
  uint32_t fixedKeys[fixedSlots];
  uint32_t fixedCounts[fixedSlots];
  std::vector<uint32_t> heap;
  ColourCount cc{fixedKeys, fixedCounts, slots - 1};
  if (slots > fixedSlots) {
    heap.assign(2 * slots, 0);
    cc.keys = heap.data();
    cc.counts = heap.data() + slots;
  } else {
    std::memset(fixedCounts, 0, slots * sizeof(uint32_t));
  }

  uint32_t most = 0;
  for (int y = y0; y < y1; y++) {
    const uint8_t* p = &src.Pix[src.Offset(x0, y)];
    uint32_t run = load(p);
    uint32_t length = 0;
    for (int x = x0; x < x1; x++, p += 4) {
      const uint32_t c = load(p);
      if (c != run) {
        most = std::max(most, cc.add(run, length));
        run = c;
        length = 0;
      }
      length++;
    }
    most = std::max(most, cc.add(run, length));
  }

  for (int y = y0; y < y1; y++) {
    const uint8_t* p = &src.Pix[src.Offset(x0, y)];
    for (int x = x0; x < x1; x++, p += 4) {
      if (cc.get(load(p)) == most) return load(p);
    }
  }
  return 0;
}

// The same for blocks of a few colours, counted in a short list kept in the order
// they are first met, so the first of the most frequent is the key; a block with more
// colours than the list holds goes to mostFrequent.
uint32_t counted(const image::RGBA& src, int x0, int y0, int x1, int y1) {
  constexpr int listed = 32;
  uint32_t colours[listed], counts[listed];
  int distinct = 0;
  bool overflow = false;
  // Score art is mostly long runs of one colour: count each run with one look-up.
  for (int y = y0; y < y1 && !overflow; y++) {
    const uint8_t* p = &src.Pix[src.Offset(x0, y)];
    for (int x = x0; x < x1;) {
      const uint32_t run = load(p);
      uint32_t length = 0;
      for (; x < x1 && load(p) == run; x++, p += 4) length++;
      int i = 0;
      while (i < distinct && colours[i] != run) i++;
      if (i == distinct) {
        if (distinct == listed) {
          overflow = true;
          break;
        }
        colours[distinct] = run;
        counts[distinct++] = 0;
      }
      counts[i] += length;
    }
  }
  if (overflow) return mostFrequent(src, x0, y0, x1, y1);
  uint32_t key = 0, most = 0;
  for (int i = 0; i < distinct; i++) {
    if (counts[i] > most) most = counts[i], key = colours[i];
  }
  return key;
}

}  // namespace

image::Color keyBlit(image::RGBA& dst, const image::RGBA& src, int sx, int sy, int w, int h, int dx,
                     int dy, int lo, int hi) {
  // The key is chosen over the whole source block, even where the column range or
  // the destination hides part of it, so a piece's background does not depend on
  // where it is placed.
  const Box b = inside(src, sx, sy, w, h);
  if (b.empty()) return {};
  const int x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;

  // Score art is mostly its background colour, which then is the first pixel: a colour
  // covering at least half the block is the key, since no other can be more frequent
  // and on a tie it is the one met first. Other blocks are counted colour by colour.
  const uint32_t corner = load(&src.Pix[src.Offset(x0, y0)]);
  size_t same = 0;
  for (int y = y0; y < y1; y++) {
    const uint8_t* p = &src.Pix[src.Offset(x0, y)];
    for (int x = x0; x < x1; x++, p += 4) same += load(p) == corner;
  }
  const size_t n = static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0);
  const uint32_t key = 2 * same >= n ? corner : counted(src, x0, y0, x1, y1);

  const uint32_t bg = pack(Background);
  // Source columns and rows whose destination lies in the column range and the image.
  const int64_t offX = int64_t{dx} - sx, offY = int64_t{dy} - sy;
  const int64_t cx0 = std::max<int64_t>({x0, lo - offX, dst.Rect.MinX - offX});
  const int64_t cx1 = std::min<int64_t>({x1, hi - offX, dst.Rect.MaxX - offX});
  const int64_t cy0 = std::max<int64_t>(y0, dst.Rect.MinY - offY);
  const int64_t cy1 = std::min<int64_t>(y1, dst.Rect.MaxY - offY);
  for (int64_t y = cy0; cx0 < cx1 && y < cy1; y++) {
    const uint8_t* p = &src.Pix[src.Offset(static_cast<int>(cx0), static_cast<int>(y))];
    uint8_t* q = &dst.Pix[dst.Offset(static_cast<int>(cx0 + offX), static_cast<int>(y + offY))];
    for (int64_t x = cx0; x < cx1; x++, p += 4, q += 4) {
      const uint32_t c = load(p);
      const uint32_t shown = c == key ? bg : c;
      std::memcpy(q, &shown, 4);
    }
  }
  uint8_t k[4];
  std::memcpy(k, &key, 4);
  return {k[0], k[1], k[2], k[3]};
}

void dividers(image::RGBA& canvas) {
  dipui::Fill(canvas, {LeftDividerX, 0, 1, LandscapeH}, DividerColor);
  dipui::Fill(canvas, {RightDividerX, 0, 1, LandscapeH}, DividerColor);
}

void Columns(image::RGBA& canvas, const image::RGBA& hud) {
  dipui::Fill(canvas, {0, 0, PictureX, LandscapeH}, Background);
  dipui::Fill(canvas, {PictureX + PictureW, 0, LandscapeW - PictureX - PictureW, LandscapeH}, Background);
  for (const Piece& p : Pieces) keyBlit(canvas, hud, p.X, p.Y, p.W, p.H, p.DX, p.DY, p.Lo, p.Hi);
  dividers(canvas);
}

}  // namespace zandik::present
