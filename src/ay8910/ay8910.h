// One AY-3-8910 programmable sound generator, modelled at register level.
//
// The chip has sixteen 8-bit registers behind a 4-bit address latch:
//   R0-R5   tone periods of channels A, B, C (12 bits: low byte, then high nibble)
//   R6      noise period (5 bits)
//   R7      mixer: bits 0-2 disable the tones of A, B, C, bits 3-5 their noise;
//           bit 6 set makes port A an output, bit 7 set makes port B an output
//   R8-R10  amplitudes of A, B, C: bits 0-3 a fixed level, bit 4 follow the envelope
//   R11-R12 envelope period (16 bits)
//   R13     envelope shape: bit 0 hold, bit 1 alternate, bit 2 attack, bit 3 continue
//   R14-R15 data of I/O ports A and B
// Registers keep the whole byte written; the unused high bits are masked off on read
// and ignored by the generators.
//
// Timing unit: one Tick is eight cycles of the chip's input clock. A tone period P
// toggles its square wave every P ticks, the noise shift register steps every 2 x N
// ticks and the envelope every 2 x E ticks. The owner decides how often to tick; the
// chip knows no clock rate.
//
// Not modelled: the analogue output stage (mixing of the three channels, DC offsets,
// the DAC's non-linear summing), the chip's reset pin and its bus-control pins. Outputs
// are the three channel levels as fractions of full scale; the owner filters and mixes
// them. The I/O ports exist only as three optional callbacks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>

namespace zandik::ay8910 {

// Output level of each 4-bit amplitude or envelope step, as a fraction of full scale.
// The steps are roughly 3 dB apart, with level 0 exact silence.
inline constexpr std::array<double, 16> levelTable = {
    0.0,    0.0137, 0.0205, 0.0291, 0.0423, 0.0618, 0.0847, 0.1369,
    0.1691, 0.2647, 0.3527, 0.4499, 0.5704, 0.6873, 0.8482, 1.0,
};

// Bits of each register that exist on the chip and so read back.
inline constexpr std::array<uint8_t, 16> readMask = {
    0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
    0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF,
};

// One sound generator. Capitalised fields are the owner's to read and set; the
// lower-case ones are the chip's internal state, open for inspection only.
struct Chip {
  std::array<uint8_t, 16> Reg{0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  uint8_t addr = 0;

  // Silence a channel whose tone is enabled with a period of 0. Left false, a period
  // of 0 acts as 1, as on the chip: a square wave far above hearing.
  bool ZeroPeriodSilent = false;

  // I/O ports. A read of R14 or R15 whose port is an input asks the matching read
  // callback. Every write to R15 is reported whatever the port's direction: the chip
  // latches the byte either way, and what the pins do with it is the owner's business.
  std::function<uint8_t()> PortARead;
  std::function<uint8_t()> PortBRead;
  std::function<void(uint8_t)> PortBWrite;

  std::array<uint16_t, 3> tone{};
  std::array<bool, 3> out{};
  uint16_t noiseC = 0;
  uint32_t lfsr = 1;  // 17-bit noise shift register; never zero, or it would stick
  bool noise = false;
  uint32_t envC = 0;  // 32 bits: twice a 16-bit envelope period does not fit in 16
  int envPos = 0;     // step within the current ramp, 0 to 15
  bool envHold = false;
  bool envAtt = false;
  bool envAlt = false;  // unused: the alternate bit is read from R13 when a ramp ends
  bool envOn = false;   // the envelope stays silent until R13 is first written

  // Selects the register that Read and Write reach; only the low four bits count.
  void Address(uint8_t value) { addr = value & 0x0F; }
  uint8_t Addr() const { return addr; }

  uint8_t Read() const;
  void Write(uint8_t value);

  // Advances the generators by one tick (eight input clocks).
  void Tick();
  // Current levels of channels A, B and C, each 0.0 to 1.0.
  std::array<double, 3> Output() const;

  // Exactly what `ticks` calls of Tick do, in time that grows with the number of
  // toggles and steps in between rather than with the ticks.
  void Advance(uint32_t ticks);
  // A number of coming ticks after each of which Output gives what it gives now: the
  // ticks before the next tone toggle, noise step or envelope step that a channel
  // could let through. Those that cannot be heard (a tone or noise the mixer keeps
  // out, a channel at level 0, an envelope that nobody follows or that holds) do not
  // count. Depends on nothing but the registers and the counters.
  uint32_t Steady() const;

  void envStart();
  uint8_t envLevel() const;
  void envStep();
  // Exactly what n calls of envStep do.
  void envSteps(uint32_t n);
  void noiseStep();
  // Exactly what n calls of noiseStep do.
  void noiseSteps(uint32_t n);
  uint16_t tonePeriod(int i) const;
  uint16_t noisePeriod() const;
  uint32_t envPeriod() const;
};

// A chip driven through a stretch of ticks in which nobody writes its registers, for an
// owner that needs the output after every tick. The registers are read once, when the
// stretch starts; the generators that cannot be heard in it (a tone or noise the mixer
// keeps out or on a channel held at level 0, an envelope nobody follows or that holds)
// are moved on only at Finish, all ticks in one go; the others count down to their next
// toggle or step. Between construction and Finish the chip's counters are stale and the
// chip belongs to the stretch: read the levels through Levels. After Finish the chip is
// exactly as that many calls of Tick leave it.
class Stretch {
 public:
  explicit Stretch(Chip& chip);
  Stretch(const Stretch&) = delete;
  Stretch& operator=(const Stretch&) = delete;

  // Ticks from now after each of which the levels stay as they are (a followed
  // generator runs out on the tick after them); UINT32_MAX when nothing is followed.
  // (Here, as the owner asks for it between every two ticks that move.)
  uint32_t Quiet() const {
    uint32_t quiet = UINT32_MAX;
    for (unsigned f = followed_; f != 0; f &= f - 1) quiet = std::min(quiet, gen_[std::countr_zero(f)].left - 1);
    return quiet;
  }
  // Moves on n ticks; n must be at most Quiet(), so no followed generator runs out.
  void Skip(uint32_t n) {
    done_ += n;
    for (unsigned f = followed_; f != 0; f &= f - 1) gen_[std::countr_zero(f)].left -= n;
  }
  // Moves on one tick; returns whether the levels may have changed.
  bool Tick();
  // The levels of channels A, B and C after the ticks so far (Chip::Output).
  const std::array<double, 3>& Levels() const { return levels_; }
  // Bit i set: channel i may leave level 0 during the stretch. A channel without its
  // bit stays at exactly 0.0 throughout.
  unsigned Heard() const { return heard_; }
  // Writes `value` to register `reg` now, inside the stretch, when that changes no
  // more than one generator's period or a port's latch (R0-R6, R11, R12, R14, R15),
  // as Chip::Write would between Finish and a new stretch; the levels stay. Any other
  // register changes what is heard: nothing is done and the answer is false.
  bool Write(uint8_t reg, uint8_t value);
  // Writes the counters back and moves the unfollowed generators on by every tick
  // since construction (at most UINT32_MAX in all). Call once, last.
  void Finish();

 private:
  // One counter: runs out when it reaches `limit` and restarts from 0. Its value in
  // the chip is the one it had `since` ticks into the stretch.
  struct counter {
    uint32_t limit = 0;
    uint32_t left = 0;  // ticks up to and including its next running out
    uint32_t since = 0;
    bool ranOut = false;
  };
  // Brings generator g's counter (and for an unfollowed one its output) in the chip
  // up to now, and starts counting it afresh from there.
  void settle(int g);
  void restart(int g);
  static constexpr int toneGens = 3, noiseGen = 3, envGen = 4;

  Chip& c_;
  std::array<counter, 5> gen_{};
  unsigned followed_ = 0;  // bit per generator: tone A, B, C, noise, envelope
  unsigned heard_ = 0;
  uint32_t done_ = 0;
  std::array<double, 3> levels_{};
};

// A chip as at power-on: all counters zero, noise seeded, all tones and noises
// disabled and both ports outputs.
Chip New();

}  // namespace zandik::ay8910
