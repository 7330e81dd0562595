// The DIP switch editor fed random clicks, pointer moves, focus steps, activations,
// resets and draws, over the board's sheet or over a random sheet that keeps the
// sheet invariants (valid banks, non-empty fields, values inside their masks,
// distinct switch numbers) but has any number of rows and any text.
//
// Properties: the editor only ever asks for existing banks; one change tells Changed
// once; a switch click flips exactly one bit and a row click changes only its own
// bits; Move always lands on a region; a click beside every region changes nothing;
// DEFAULTS restores the factory bytes and RESET snapshots the live ones; drawing into
// any image size stays inside it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/dips.h"
#include "dipui/dipui.h"
#include "fuzz_util.h"
#include "image/image.h"

using namespace zandik;

namespace {

dipui::Spec randomSheet(FuzzedDataProvider& in) {
  dipui::Spec s;
  s.Title = in.ConsumeRandomLengthString(64);
  const int banks = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < banks; ++i) {
    dipui::Bank b;
    b.Name = in.ConsumeRandomLengthString(8);
    b.Port = in.ConsumeRandomLengthString(8);
    b.Default = in.ConsumeIntegral<uint8_t>();
    std::array<int, 8> numbers = {1, 2, 3, 4, 5, 6, 7, 8};
    // A random rotation of the identity wiring, some bits without a switch.
    const int turn = in.ConsumeIntegralInRange(0, 7);
    const uint8_t unwired = in.ConsumeIntegral<uint8_t>();
    for (int bit = 0; bit < 8; ++bit) b.Switch[bit] = (unwired >> bit & 1) ? 0 : numbers[(bit + turn) % 8];
    s.Banks.push_back(b);
  }
  const int fields = in.ConsumeIntegralInRange(0, 24);
  for (int j = 0; j < fields; ++j) {
    dipui::Field f;
    f.Bank = in.ConsumeIntegralInRange(0, banks - 1);
    f.Mask = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    f.Name = in.ConsumeRandomLengthString(40);
    f.Other = in.ConsumeRandomLengthString(12);
    const int settings = in.ConsumeIntegralInRange(1, 16);
    for (int k = 0; k < settings; ++k) {
      f.Settings.push_back({static_cast<uint8_t>(in.ConsumeIntegral<uint8_t>() & f.Mask),
                            in.ConsumeRandomLengthString(24), in.ConsumeBool()});
    }
    s.Fields.push_back(std::move(f));
  }
  const int notes = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < notes; ++i) s.Notes.push_back(in.ConsumeRandomLengthString(120));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool own = in.ConsumeBool();
  const dipui::Spec sheet = own ? randomSheet(in) : dipui::Spec{};
  const dipui::Spec& spec = own ? sheet : board::Dips;
  const int banks = static_cast<int>(spec.Banks.size());

  std::vector<uint8_t> live(spec.Banks.size());
  for (uint8_t& v : live) v = in.ConsumeIntegral<uint8_t>();
  int sets = 0, changed = 0, resets = 0, says = 0;
  dipui::Screen s = dipui::New(
      spec,
      [&](int bank) {
        FUZZ_CHECK(bank >= 0 && bank < banks);
        return live[bank];
      },
      [&](int bank, uint8_t v) {
        FUZZ_CHECK(bank >= 0 && bank < banks);
        live[bank] = v;
        ++sets;
      });
  s.OnReset = [&] { ++resets; };
  s.Changed = [&] { ++changed; };
  s.Say = [&](const std::string& text) {
    FUZZ_CHECK(text == "MACHINE RESET" || text == "FACTORY SETTINGS");
    ++says;
  };
  s.Open = true;
  FUZZ_CHECK(s.Boot == live);

  const std::vector<dipui::Hit> hits = s.Hits();
  const int n = static_cast<int>(hits.size());
  FUZZ_CHECK(n == s.hitCount() && n >= 3);
  FUZZ_CHECK(hits[n - 3].kind == dipui::hitReset && hits[n - 2].kind == dipui::hitDefaults &&
             hits[n - 1].kind == dipui::hitClose);

  const int w = in.ConsumeBool() ? 384 : in.ConsumeIntegralInRange(0, 500);
  const int h = in.ConsumeBool() ? 216 : in.ConsumeIntegralInRange(0, 300);
  image::RGBA img(w, h);
  const image::RGBA blank = img;

  while (in.remaining_bytes() > 0) {
    const std::vector<uint8_t> before = live;
    const int changed0 = changed, sets0 = sets, focus0 = s.Focus;
    switch (in.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        const int i = in.ConsumeIntegralInRange(0, n - 1);
        s.Click(hits[i]);
        const dipui::Hit& hit = hits[i];
        if (hit.kind == dipui::hitSwitch) {
          FUZZ_CHECK(changed == changed0 + 1);
          for (int b = 0; b < banks; ++b) {
            const uint8_t diff = before[b] ^ live[b];
            FUZZ_CHECK(b == hit.bank ? diff == (1u << hit.bit) : diff == 0);
          }
        } else if (hit.kind == dipui::hitField) {
          const dipui::Field& f = spec.Fields[hit.fld];
          FUZZ_CHECK(changed == changed0 + 1);
          for (int b = 0; b < banks; ++b) {
            const uint8_t allowed = b == f.Bank ? f.Mask : 0;
            FUZZ_CHECK(((before[b] ^ live[b]) & ~allowed) == 0);
          }
        } else if (hit.kind == dipui::hitDefaults) {
          FUZZ_CHECK(changed == changed0 + 1 && s.AtDefaults());
        } else {
          FUZZ_CHECK(changed == changed0 && live == before);
        }
        break;
      }
      case 1: {
        const int x = in.ConsumeIntegralInRange(-20, 420), y = in.ConsumeIntegralInRange(-20, 250);
        const int at = s.At(x, y);
        FUZZ_CHECK(at >= -1 && at < n);
        if (at >= 0) FUZZ_CHECK(dipui::In(hits[at].R, x, y));
        const bool hit = s.ClickAt(x, y);
        FUZZ_CHECK(hit == (at >= 0));
        if (!hit) FUZZ_CHECK(s.Focus == focus0 && live == before && sets == sets0);
        else FUZZ_CHECK(s.Focus == at);
        break;
      }
      case 2: {
        const int x = in.ConsumeIntegralInRange(-20, 420), y = in.ConsumeIntegralInRange(-20, 250);
        s.Hover(x, y);
        FUZZ_CHECK(live == before);
        if (s.At(x, y) < 0) FUZZ_CHECK(s.Focus == focus0);
        break;
      }
      case 3:
        s.Move(in.ConsumeIntegralInRange(-3 * n, 3 * n));
        FUZZ_CHECK(s.Focus >= 0 && s.Focus < n && live == before);
        break;
      case 4:
        s.Activate();
        if (focus0 < 0 || focus0 >= n) FUZZ_CHECK(live == before && sets == sets0);
        break;
      case 5: {
        const int resets0 = resets, says0 = says;
        s.Reset();
        FUZZ_CHECK(resets == resets0 + 1 && says == says0 + 1 && s.Boot == live && !s.Pending());
        break;
      }
      case 6:
        // Whatever focus the host leaves behind counts as none when out of range.
        s.Focus = in.ConsumeIntegralInRange(-1000, 1000);
        break;
      case 7:
        s.Frames = in.ConsumeIntegral<int64_t>();
        s.Draw(img);
        FUZZ_CHECK(img.Width() == w && img.Height() == h && img.Pix.size() == blank.Pix.size());
        break;
      case 8: {
        const dipui::Rect r{in.ConsumeIntegralInRange(-100, 500), in.ConsumeIntegralInRange(-100, 300),
                            in.ConsumeIntegralInRange(0, 200), in.ConsumeIntegralInRange(0, 100)};
        s.DrawButton(img, r, in.ConsumeBool(), in.ConsumeBool());
        break;
      }
    }
    for (const dipui::Field& f : spec.Fields) {
      (void)f.Describe(live[f.Bank]);
      (void)s.switchRange(f);
    }
  }
  return 0;
}
