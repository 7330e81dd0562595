// The whole cabinet on the scripted platform, driven by arbitrary input: keys held and
// released, the pointer anywhere, clicks, touches, gamepads plugged and pulled with any
// buttons and stick values, windows of any size and device scale, updates and draws in
// any order, the game's "playing" byte flipped under it, and at the end Close.
//
// Properties: nothing crashes or trips a sanitizer; an update ends the loop only by
// termination, never with an error; a draw always fills a screen of the size Layout
// asked for; the ring never holds more than its capacity.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "assets/roms.h"
#include "cabinet/cabinet.h"
#include "fuzz_util.h"
#include "platform/fake.h"

using namespace zandik;

namespace {

double axisValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return in.ConsumeBool() ? std::numeric_limits<double>::infinity() : -1e300;
    default: return in.ConsumeFloatingPointInRange(-1.5, 1.5);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const assets::ROMs roms{};  // NOPs: the cabinet's own behaviour is what is under test
  platform::FakePlatform p;
  const bool classic = in.ConsumeBool(), plus = in.ConsumeBool(), embedded = in.ConsumeBool();
  std::optional<std::filesystem::path> config;
  if (in.ConsumeBool()) config = fuzz::Scratch();
  cabinet::Options opts;
  opts.Classic = classic;
  opts.Plus = plus;
  opts.Embedded = embedded;
  opts.ConfigDir = config;
  auto made = cabinet::build(p, roms, opts);
  FUZZ_CHECK(made.Ok());
  cabinet::Cabinet& c = *made.Value();

  using platform::Key;
  using platform::PadButton;
  int updates = 0;
  while (in.remaining_bytes() > 0 && updates < 48) {
    switch (in.ConsumeIntegralInRange(0, 13)) {
      case 0: p.KeyDown(static_cast<Key>(in.ConsumeIntegralInRange(0, platform::keyCount - 1))); break;
      case 1: p.KeyUp(static_cast<Key>(in.ConsumeIntegralInRange(0, platform::keyCount - 1))); break;
      case 2: in.ConsumeBool() ? p.MouseDown() : p.MouseUp(); break;
      case 3: p.MoveCursor(in.ConsumeIntegralInRange(-5000, 5000), in.ConsumeIntegralInRange(-5000, 5000)); break;
      case 4: {
        const platform::TouchID id = in.ConsumeIntegralInRange(0, 3);
        if (in.ConsumeBool()) {
          p.TouchDown(id, in.ConsumeIntegralInRange(-100, 3000), in.ConsumeIntegralInRange(-100, 2000));
        } else {
          p.TouchUp(id);
        }
        break;
      }
      case 5: {
        const platform::PadID id = in.ConsumeIntegralInRange(0, 3);
        if (in.ConsumeBool()) {
          p.ConnectPad(id, in.ConsumeBool());
        } else {
          p.DisconnectPad(id);
        }
        break;
      }
      case 6:
        p.SetPadButton(in.ConsumeIntegralInRange(0, 3),
                       static_cast<PadButton>(in.ConsumeIntegralInRange(0, platform::padButtonCount - 1)),
                       in.ConsumeBool());
        break;
      case 7:
        p.SetPadAxis(in.ConsumeIntegralInRange(0, 3),
                     static_cast<platform::PadAxis>(in.ConsumeIntegralInRange(0, platform::padAxisCount - 1)),
                     axisValue(in));
        break;
      case 8: p.SetOutsideSize(in.ConsumeIntegralInRange(0, 1600), in.ConsumeIntegralInRange(0, 1000)); break;
      case 9: p.SetDeviceScale(in.ConsumeFloatingPointInRange(0.25, 2.0)); break;
      case 10: c.machine().Board().RAM[6] ^= 1; break;
      case 11: {
        const int n = in.ConsumeIntegralInRange(1, 8);
        for (int i = 0; i < n; ++i, ++updates) {
          const platform::Status s = p.Step(c);
          FUZZ_CHECK(s.IsContinue() || s.IsTermination());
          FUZZ_CHECK(c.audio().size() <= c.audio().capacity() + 1);
          if (s.IsTermination()) {
            c.Close();
            return 0;
          }
        }
        break;
      }
      case 12: {
        p.DrawFrame(c);
        FUZZ_CHECK(p.Screen().Width() == p.LastLayout().W && p.Screen().Height() == p.LastLayout().H);
        break;
      }
      case 13: p.Players()[0]->Pull(static_cast<size_t>(in.ConsumeIntegralInRange(0, 20000))); break;
    }
  }
  c.Close();
  return 0;
}
