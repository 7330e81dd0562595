// The board's machine state: what a snapshot holds, and every way a state file can be
// wrong, each refused with its reason and the running machine left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ay8910/state.h"
#include "board/board.h"
#include "board/state.h"
#include "busy_programs.h"
#include "state/bytes.h"
#include "state/state.h"

namespace zandik::board {
namespace {

using Bytes = std::vector<uint8_t>;

// A board that has run the busy programs for a while, with a frame's samples left
// undrained, so every part of the state holds something.
std::unique_ptr<Board> busyBoard(int frames, uint8_t in0) {
  // Builds a fresh board from the busy test ROMs; the ROM set is dereferenced, so `busyROMs` must
  // return a non-null holder.
  auto roms = testprog::busyROMs();
  auto b = New(*roms);
  for (int i = 0; i < frames; ++i) {
    b->In0 = in0;
    b->RunFrame();
    // Draining after every frame except the last leaves exactly the final frame's samples in
    // `snd.out`. With `frames` = 1 nothing is drained.
    if (i + 1 < frames) b->DrainSamples();
  }
  return b;
}

// Saves only the board's own section, with no file header around it. `EXPECT` rather than `ASSERT`
// lets the helper return a value; an empty string from `SaveState` means success.
Bytes boardBytes(const Board& b) {
  Bytes out;
  EXPECT_EQ(SaveState(b, out), "");
  return out;
}

TEST(BoardState, SnapshotRestoreSnapshotGivesTheSameBytesAndTheSameFuture) {
  // Thirty-seven frames with input 0x03; the assertion below makes sure the snapshot carries
  // undrained samples and not an empty buffer.
  auto a = busyBoard(37, 0x03);
  ASSERT_FALSE(a->snd.out.empty());
  // The ROM fingerprint ties the file to this ROM set; `Restore` is given the same digest, so only
  // the board's state is under test here.
  const state::Digest fp = state::Fingerprint(a->ROM);
  Bytes file;
  ASSERT_EQ(Snapshot(*a, fp, file), "");

  // `b` has run other frames with other input, so any field `Restore` failed to overwrite would
  // show in the re-snapshot.
  auto b = busyBoard(5, 0x55);  // a different past
  ASSERT_TRUE(Restore(*b, fp, file).Ok());
  Bytes again;
  ASSERT_EQ(Snapshot(*b, fp, again), "");
  // Byte-for-byte equality means restoring and saving again loses or adds nothing.
  EXPECT_EQ(again, file);
  // Both sizes are fixed: a board section is always `StateSize()` bytes and a whole file always
  // `FileSize()`, whatever the board has done.
  EXPECT_EQ(boardBytes(*b).size(), StateSize());
  EXPECT_EQ(file.size(), FileSize());

  // Feeds both boards the same input each frame (i * 7 truncated to a byte, e.g. 0, 7, 14, ... 133
  // at i = 19). Samples and state must then agree frame by frame, so the restored board shares the
  // original's future as well as its bytes.
  for (int i = 0; i < 20; ++i) {
    a->In0 = b->In0 = static_cast<uint8_t>(i * 7);
    a->RunFrame();
    b->RunFrame();
    ASSERT_EQ(a->DrainSamples(), b->DrainSamples()) << "frame " << i;
    ASSERT_EQ(boardBytes(*a), boardBytes(*b)) << "frame " << i;
  }
}

// Corners of the state that a frame boundary of the busy programs does not reach by
// itself, each set up as the hardware could have left it. A field missing from the
// state makes the restored board's next frames differ from the original's.
TEST(BoardState, CornersSurviveARestore) {
  // A named change applied to a busy board before it is snapshotted.
  struct Corner {
    const char* name;
    std::function<void(Board&)> setUp;
  };
  const std::vector<Corner> corners = {
      {"main processor halted", [](Board& b) { b.Main.Halted = true; }},
      {"sound interrupt pending", [](Board& b) { b.soundIRQ = true; }},
      {"sound interrupt held off by EI",
       [](Board& b) {
         // `eiPending` together with a pending interrupt covers the case where the interrupt must
         // wait one more instruction before it is taken.
         b.soundIRQ = true;
         b.Sound.eiPending = true;
       }},
      {"interrupts disabled, mode 2",
       [](Board& b) {
         b.Sound.IFF1 = b.Sound.IFF2 = false;
         b.Main.IM = 2;
         b.Main.I = 0x12;
       }},
      {"envelope mid-ramp",
       [](Board& b) {
         // The second chip, so a state that mixed up the two chips would differ.
         ay8910::Chip& c = b.AY[1];
         c.Reg[10] = 0x10;
         c.Reg[11] = 3;
         // Register 13 is written through `Address` and `Write`, as a program would do, while
         // registers 10 and 11 are poked directly. The 20 ticks then advance the envelope into its
         // ramp.
         c.Address(13);
         c.Write(0x0C);
         for (int i = 0; i < 20; ++i) c.Tick();
       }},
      {"mid-sample sound path", [](Board& b) { b.snd.pending = 7; }},
      {"muted, filters switched", [](Board& b) {
         // 0xA182 is used as the latch address the board decodes; the test does not depend on what
         // the number means. 0xABC fits in the 12 bits a filter word may hold.
         b.setLatch(0xA182, 1);
         b.Filter = 0xABC;
       }},
  };
  // Each corner starts from its own busy board, so one corner's setup cannot leak into the next.
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.name);
    auto a = busyBoard(9, 0x13);
    c.setUp(*a);
    const state::Digest fp = state::Fingerprint(a->ROM);
    Bytes file;
    ASSERT_EQ(Snapshot(*a, fp, file), "");
    // A board fresh from the ROMs has no past of its own, so everything it later shows must come
    // from the file.
    auto b = New(a->ROM);
    ASSERT_TRUE(Restore(*b, fp, file).Ok());
    // Compares before running: the first pass checks the undrained samples and state straight
    // after the restore, then two later frames.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(a->DrainSamples(), b->DrainSamples()) << "frame " << i;
      ASSERT_EQ(boardBytes(*a), boardBytes(*b)) << "frame " << i;
      a->RunFrame();
      b->RunFrame();
    }
  }
}

// Values are little-endian with fixed widths: 2 + 4 + 8 + 8 + 1 = 23 bytes. -2 as a 64-bit value
// is FE followed by seven FF. The double 1.0 is the IEEE 754 pattern 3FF0000000000000, stored low
// byte first as six zeros, F0, 3F. A flag takes one byte.
TEST(BoardState, ByteOrderAndWidthsAreFixed) {
  Bytes out;
  state::Writer w(out);
  w.u16(0x1234);
  w.u32(0x89ABCDEF);
  w.i64(-2);
  w.f64(1.0);
  w.flag(true);
  EXPECT_EQ(out, (Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                        0, 0, 0, 0xF0, 0x3F, 1}));
  state::Reader r(out);
  uint16_t a = 0;
  uint32_t b = 0;
  int64_t c = 0;
  double d = 0;
  bool e = false;
  r.u16(a);
  r.u32(b);
  r.i64(c);
  r.f64(d);
  r.flag(e);
  // `Ok` with `Left() == 0` shows the reader consumed exactly the 23 bytes written, with nothing
  // over and no short read.
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0x89ABCDEFu);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(e);
}

// Rewrites a file's version field, which the checksum does not need to match for the
// version to be refused first.
void setU32(Bytes& f, std::size_t at, uint32_t v) {
  // Little-endian, low byte first. For example, `setU32(g, 8, 1)` writes 01 00 00 00 into bytes 8
  // to 11, which must already exist.
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A malformed-input case. `machine` alters the saved board and `file` rewrites the encoded file;
// either may be null. `fault` is the expected kind and `says` a substring the error text must
// contain.
struct Fault {
  const char* name;
  std::function<void(Board&)> machine;  // changes the saved board before the snapshot
  // Gets the board section, the right fingerprint and the well-formed file, so a case can either
  // patch bytes or re-encode from scratch.
  std::function<Bytes(const Bytes& section, const state::Digest& fp, const Bytes& file)> file;
  state::Fault fault;
  const char* says;
};

// Takes the sections by value so each case can pass a braced list directly.
Bytes encode(const state::Digest& fp, std::vector<state::Section> s) { return state::Encode(fp, s); }

TEST(BoardState, EveryMalformedFileIsRefusedAndTheMachineStaysAsItWas) {
  using F = state::Fault;
  // Captured by the lambda that stores it, since a lambda with no capture cannot reach this local.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Fault> faults = {
      {"empty", nullptr, [](auto&, auto&, auto&) { return Bytes{}; }, F::Magic, "not a machine state file"},
      {"wrong magic", nullptr,
       [](auto&, auto&, const Bytes& f) {
         Bytes g = f;
         // Only the first byte changes, and that alone must count as "not a state file".
         g[0] = 'X';
         return g;
       },
       F::Magic, "not a machine state file"},
      {"newer version", nullptr,
       [](auto&, auto&, const Bytes& f) {
         Bytes g = f;
         // The version sits at byte offset 8. Because it is refused before the checksum is read,
         // the stale checksum does not matter.
         setU32(g, 8, state::FormatVersion + 1);
         return g;
       },
       F::Version, "newer version"},
      {"version 0", nullptr,
       [](auto&, auto&, const Bytes& f) {
         Bytes g = f;
         setU32(g, 8, 0);
         return g;
       },
       F::Version, "version 0"},
      {"ends in the header", nullptr, [](auto&, auto&, const Bytes& f) { return Bytes(f.begin(), f.begin() + 30); },
       F::Truncated, "ends inside its header"},
      {"ends in the section table", nullptr,
       [](auto&, auto&, const Bytes& f) { return Bytes(f.begin(), f.begin() + 50); }, F::Truncated,
       "ends inside its section table"},
      {"truncated by a byte", nullptr, [](auto&, auto&, const Bytes& f) { return Bytes(f.begin(), f.end() - 1); },
       F::Truncated, "shorter than its header says"},
      {"one byte too many", nullptr,
       [](auto&, auto&, const Bytes& f) {
         Bytes g = f;
         g.push_back(0);
         return g;
       },
       F::Oversized, "longer than its header says"},
      {"a changed byte", nullptr,
       [](auto&, auto&, const Bytes& f) {
         Bytes g = f;
         // Flips bit 4 of the middle byte. Size, version and magic stay intact, so only the
         // checksum can catch it.
         g[g.size() / 2] ^= 0x10;
         return g;
       },
       F::Checksum, "checksum does not match"},
      {"another ROM set", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) {
         state::Digest other = fp;
         // `encode` recomputes everything else, so this file is well formed and differs only in
         // one bit of the ROM fingerprint.
         other[5] ^= 1;
         return encode(other, {{stateTag, s}});
       },
       F::OtherROMs, "another ROM set"},
      {"too many sections", nullptr,
       [](auto&, const state::Digest& fp, auto&) {
         // `maxSections + 1` default sections, one over the limit.
         return encode(fp, std::vector<state::Section>(state::maxSections + 1));
       },
       F::Malformed, "too many sections"},
      {"a section twice", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) { return encode(fp, {{stateTag, s}, {stateTag, s}}); },
       F::Malformed, "appears twice"},
      {"no board", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) { return encode(fp, {{state::Tag("CABN"), s}}); },
       F::Malformed, "holds no board"},
      {"board section short", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) {
         // The file itself is consistent, so the short section is caught only while the board
         // section is read.
         return encode(fp, {{stateTag, Bytes(s.begin(), s.end() - 1)}});
       },
       F::Malformed, "board: ends early"},
      {"board section long", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) {
         Bytes t = s;
         t.push_back(0);
         return encode(fp, {{stateTag, t}});
       },
       F::Malformed, "longer than a board's state"},
      {"interrupt mode 3", [](Board& b) { b.Main.IM = 3; }, nullptr, F::Malformed,
       "main processor: interrupt mode above 2"},
      {"a flag of 2", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) {
         Bytes t = s;
         // Offset 40 skips the first processor's 40-byte record. Byte 29 of the second record is,
         // per the inline comment, its halted flag; a `bool` field cannot hold 2, so the byte is
         // patched directly.
         t[40 + 29] = 2;  // the sound processor's halted flag
         return encode(fp, {{stateTag, t}});
       },
       F::Malformed, "sound processor: a flag that is neither 0 nor 1"},
      {"sound chip address 16", [](Board& b) { b.AY[1].addr = 16; }, nullptr, F::Malformed,
       "sound chip 1: register address above 15"},
      {"envelope step 16", [](Board& b) { b.AY[0].envPos = 16; }, nullptr, F::Malformed,
       "sound chip 0: envelope step above 15"},
      {"noise register stuck at zero", [](Board& b) { b.AY[0].lfsr = 0; }, nullptr, F::Malformed,
       "noise shift register"},
      {"a filter state not a number", [nan](Board& b) { b.snd.lp[3] = nan; }, nullptr, F::Malformed,
       "sound path: a number that is not finite"},
      {"negative pending cycles", [](Board& b) { b.snd.pending = -1; }, nullptr, F::Malformed,
       "sound path: pending cycles out of range"},
      {"an odd count of samples", [](Board& b) { b.snd.out.push_back(0); }, nullptr, F::Malformed,
       "undrained samples out of range"},
      {"a sample beyond full scale", [](Board& b) { b.snd.out[0] = 2; }, nullptr, F::Malformed,
       "sample beyond full scale"},
      {"filter word of 13 bits", [](Board& b) { b.Filter = 0x1000; }, nullptr, F::Malformed,
       "board: filter word wider than 12 bits"},
      {"main cycles before the frame start", [](Board& b) { b.frameMain = b.Main.Cycles + 1; }, nullptr, F::Malformed,
       "main processor cycles and frame start disagree"},
      {"sound cycles far past the frame start", [](Board& b) { b.frameSound = 0; }, nullptr, F::Malformed,
       "sound processor cycles and frame start disagree"},

      // Values no play can reach, each just outside what the sound path's arithmetic
      // can produce (the values just inside load: SoundPathEdgesLoad) or far beyond it.
      {"a low-pass state of 1e308", [](Board& b) { b.snd.lp[0] = 1e308; }, nullptr, F::Malformed,
       "sound path: low-pass state outside 0 ... 1"},
      {"a low-pass state just above 1", [](Board& b) { b.snd.lp[4] = std::nextafter(1.0, 2.0); }, nullptr,
       F::Malformed, "low-pass state outside 0 ... 1"},
      {"a low-pass state of -0", [](Board& b) { b.snd.lp[5] = -0.0; }, nullptr, F::Malformed,
       "low-pass state outside 0 ... 1"},
      {"a high-pass output of 1e30", [](Board& b) { b.snd.hpY = 1e30; }, nullptr, F::Malformed,
       "sound path: high-pass state out of range"},
      {"a high-pass output just above its input",
       [](Board& b) { b.snd.hpY = b.snd.hpX + 2 * highPassSlack; }, nullptr, F::Malformed,
       "high-pass state out of range"},
      {"a high-pass output just beyond the largest average below its input",
       [](Board& b) { b.snd.hpY = b.snd.hpX - maxAverage - 2 * highPassSlack; }, nullptr, F::Malformed,
       "high-pass state out of range"},
      {"a high-pass input just above the largest average",
       [](Board& b) {
         // One representable double past `maxAverage`, taken in the direction of 4.0. Setting the
         // output equal to it below keeps the output check from firing first.
         b.snd.hpX = std::nextafter(maxAverage, 4.0);
         b.snd.hpY = b.snd.hpX;
       },
       nullptr, F::Malformed, "sound path: high-pass input out of range"},
      {"an averaging sum above six per tick",
       [](Board& b) {
         // Two ticks allow a sum of up to 6 × 2 = 12, so the next double above 12 is refused.
         // Compare the full sum of 24 over 4 ticks that loads in `SoundPathEdgesLoad`.
         b.snd.tickAcc = 2.5;
         b.snd.n = 2;
         b.snd.sum = std::nextafter(12.0, 13.0);
       },
       nullptr, F::Malformed, "sound path: averaging sum out of range"},
      {"an averaging sum with no tick",
       [](Board& b) {
         // With no ticks counted, any nonzero sum is refused, however small.
         b.snd.n = 0;
         b.snd.sum = 1e-300;
       },
       nullptr, F::Malformed, "averaging sum out of range"},
      {"a sample position of 1e6", [](Board& b) { b.snd.tickAcc = 1e6; }, nullptr, F::Malformed,
       "sound path: sample position beyond one output step"},
      {"a sample position of the longest step", [](Board& b) { b.snd.tickAcc = longestStep; }, nullptr, F::Malformed,
       "sample position beyond one output step"},
      {"more ticks than the sample position holds",
       [](Board& b) {
         // A position of 1.25 has room for at most one whole tick, so a count of 3 is refused.
         b.snd.tickAcc = 1.25;
         b.snd.n = 3;
         b.snd.sum = 0;
       },
       nullptr, F::Malformed, "sound path: tick count beyond the sample position"},
      {"pending cycles a catch-up would have taken", [](Board& b) { b.snd.pending = syncThreshold; }, nullptr,
       F::Malformed, "pending cycles out of range"},
      {"a stereo pair whose halves differ",
       [](Board& b) {
         // Four floats make two stereo pairs; only the second pair's halves differ.
         b.snd.out.assign(4, 0.25f);
         b.snd.out[3] = 0.5f;
       },
       nullptr, F::Malformed, "sound path: a stereo pair whose halves differ"},
      {"the undrained slot's padding not zero", nullptr,
       [](const Bytes& s, const state::Digest& fp, auto&) {
         // `t` starts from a section `SaveState` produced, so every other byte is already valid.
         Bytes t = s;
         // Both processors (40 bytes each), both chips (42 each), the sound path's 96
         // bytes of numbers and the count: the slot ends here.
         const std::size_t slotEnd = 2 * 40 + 2 * 42 + 96 + 4 + 4 * std::size_t{maxUndrained};
         t[slotEnd - 1] = 0xFF;
         return encode(fp, {{stateTag, t}});
       },
       F::Malformed, "sound path: padding that is not zero"},
      {"a tone counter at the longest period", [](Board& b) { b.AY[0].tone[2] = ay8910::maxToneCount + 1; },
       nullptr, F::Malformed, "sound chip 0: tone counter beyond the longest period"},
      {"a tone counter of 0xFFFF", [](Board& b) { b.AY[1].tone[0] = 0xFFFF; }, nullptr, F::Malformed,
       "sound chip 1: tone counter beyond the longest period"},
      {"a noise counter at the longest period", [](Board& b) { b.AY[1].noiseC = ay8910::maxNoiseCount + 1; },
       nullptr, F::Malformed, "sound chip 1: noise counter beyond the longest period"},
      {"an envelope counter at the longest period",
       [](Board& b) { b.AY[0].envC = ay8910::maxEnvCount + 1; }, nullptr, F::Malformed,
       "sound chip 0: envelope counter beyond the longest period"},
      {"the envelope's unused alternate flag set", [](Board& b) { b.AY[0].envAlt = true; }, nullptr, F::Malformed,
       "sound chip 0: envelope alternate flag set"},
      {"an envelope stepping before its shape was written",
       [](Board& b) {
         // The envelope is off, yet its step is 3 while every other envelope field is cleared.
         b.AY[1].envOn = false;
         b.AY[1].envC = 0;
         b.AY[1].envHold = false;
         b.AY[1].envAtt = false;
         b.AY[1].envPos = 3;
       },
       nullptr, F::Malformed, "sound chip 1: envelope moved before its shape was ever written"},
      {"an envelope holding mid-ramp",
       [](Board& b) {
         // Holding is accepted only at the end of a ramp; step 15 with hold loads in
         // `SoundPathEdgesLoad`.
         b.AY[0].envOn = true;
         b.AY[0].envHold = true;
         b.AY[0].envPos = 7;
       },
       nullptr, F::Malformed, "sound chip 0: envelope holding before the end of a ramp"},
      {"mute without its latch bit",
       [](Board& b) {
         // Mute is set while the latch byte has none of its bits set.
         b.latch = 0;
         b.nmiEnable = false;
         b.Mute = true;
       },
       nullptr, F::Malformed, "board: the latch and the NMI enable and mute it drives disagree"},
      {"NMI enabled without its latch bit",
       [](Board& b) {
         // The latch value is chosen to disagree with `nmiEnable` being on; the text names only
         // the disagreement.
         b.latch = 0x04;
         b.Mute = true;
         b.nmiEnable = true;
       },
       nullptr, F::Malformed, "the latch and the NMI enable and mute it drives disagree"},
  };

  // One target board serves every case, so a `Restore` that wrote anything before refusing would
  // change `before` for all the following cases.
  auto target = busyBoard(11, 0x21);
  const state::Digest fp = state::Fingerprint(target->ROM);
  const Bytes before = boardBytes(*target);
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // `SaveState` is asserted to succeed even for the altered boards. These values are refused
    // only when they are loaded, except the undrained-count check at save time.
    auto saved = busyBoard(23, 0x42);
    if (f.machine) f.machine(*saved);
    Bytes section;
    ASSERT_EQ(SaveState(*saved, section), "");
    // A well-formed file is built first, and `f.file` rewrites it only when the case has one.
    Bytes file = encode(fp, {{stateTag, section}});
    if (f.file) file = f.file(section, fp, file);

    const Result<void> r = Restore(*target, fp, file);
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.Error().Kind, f.fault);
    // Matches a substring of the text, so a case pins only the reason and not the whole message.
    EXPECT_NE(r.Error().Text.find(f.says), std::string::npos) << r.Error().Text;
    // The target's bytes must equal those from before the loop: every check has to pass before
    // `Restore` writes anything.
    EXPECT_EQ(boardBytes(*target), before);
  }
}

// The edges of what play can leave in the sound path and the chips, each in a state
// that loads, saves back to the same bytes and plays a frame within full scale.
TEST(BoardState, SoundPathEdgesLoad) {
  struct Edge {
    const char* name;
    std::function<void(Board&)> set;
  };
  const std::vector<Edge> edges = {
      {"low-pass states at both ends", [](Board& b) { b.snd.lp = {1, 0, 1, 0, 1, 1}; }},
      {"a high-pass input at the largest average, its output just below the largest drop",
       [](Board& b) {
         // Input at the largest average, with the output half a slack above the lowest allowed
         // value, so it sits inside the window the fault cases step just outside of.
         b.snd.hpX = maxAverage;
         b.snd.hpY = -highPassSlack / 2;
       }},
      {"a high-pass output a rounding above its input",
       [](Board& b) {
         b.snd.hpX = 0;
         b.snd.hpY = highPassSlack / 2;
       }},
      {"a full averaging sum",
       [](Board& b) {
         b.snd.tickAcc = 4.5;
         b.snd.n = 4;
         b.snd.sum = 24;
       }},
      {"a sample position just below the longest step",
       [](Board& b) {
         // Just below the longest step with 27 ticks, no more than the position holds. The same
         // position is used in `ACarriedPositionAddsOnlyItsWholeStepsToTheNextFrame`.
         b.snd.tickAcc = std::nextafter(longestStep, 0.0);
         b.snd.n = 27;
         b.snd.sum = 0;
       }},
      {"pending cycles just short of a catch-up", [](Board& b) { b.snd.pending = syncThreshold - 1; }},
      {"counters at their longest periods",
       [](Board& b) {
         // Every counter on both chips at its longest period, and the envelope on so its counter
         // is meaningful.
         for (ay8910::Chip& c : b.AY) {
           c.tone = {ay8910::maxToneCount, ay8910::maxToneCount, ay8910::maxToneCount};
           c.noiseC = ay8910::maxNoiseCount;
           c.envOn = true;
           c.envC = ay8910::maxEnvCount;
         }
       }},
      {"every register 0xFF, as a program can write them",
       [](Board& b) {
         // Writes go through the chip's own register path, so whatever it stores for a value of
         // 0xFF is what gets saved.
         for (ay8910::Chip& c : b.AY) {
           for (uint8_t r = 0; r < 16; ++r) {
             c.Address(r);
             c.Write(0xFF);
           }
         }
       }},
      {"an envelope held at its last step",
       [](Board& b) {
         b.AY[1].envOn = true;
         b.AY[1].envHold = true;
         b.AY[1].envPos = 15;
       }},
  };
  // Each edge must load, save back to the same bytes, and then play a frame with every sample
  // within ±1.
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    auto a = busyBoard(9, 0x13);
    e.set(*a);
    const state::Digest fp = state::Fingerprint(a->ROM);
    Bytes file;
    ASSERT_EQ(Snapshot(*a, fp, file), "");
    auto b = New(a->ROM);
    const Result<void> r = Restore(*b, fp, file);
    ASSERT_TRUE(r.Ok()) << r.Error().Text;
    EXPECT_EQ(boardBytes(*b), boardBytes(*a));
    b->RunFrame();
    for (float v : b->DrainSamples()) ASSERT_LE(std::abs(v), 1.0f);
  }
}

// A state saved at one output rate loads into a board at another: the sample position
// is measured against the longer of the two steps.
TEST(BoardState, APositionFromASlowerHostLoads) {
  auto a = busyBoard(3, 0x13);
  // At this rate 50 is a valid position, since it is under 55.9, and 49 ticks fit in it.
  a->SetRate(4000);  // a step of 55.9 ticks, longer than longestStep
  a->snd.tickAcc = 50;
  a->snd.n = 49;
  a->snd.sum = 0;
  const state::Digest fp = state::Fingerprint(a->ROM);
  Bytes file;
  ASSERT_EQ(Snapshot(*a, fp, file), "");
  auto same = New(a->ROM);
  same->SetRate(4000);
  EXPECT_TRUE(Restore(*same, fp, file).Ok()) << "the board's own step";
  auto fast = New(a->ROM);
  // A faster rate gives a shorter step. Neither it nor `longestStep` reaches 50, so the same file
  // is refused here.
  fast->SetRate(48484);
  const Result<void> r = Restore(*fast, fp, file);
  ASSERT_FALSE(r.Ok());
  // The full text is compared, so this also pins the "state damaged: " prefix.
  EXPECT_EQ(r.Error().Text, "state damaged: sound path: sample position beyond one output step");
}

// The largest position a state can carry in (just below the longest step, six of this
// board's steps) makes the next frame's batch room for its whole steps: the frame gives
// the samples it gives from position 0 plus those whole steps (one more when the
// remainders add up to a step), and no burst beyond. Loaded into a board with nothing
// undrained, so the batch's room is all the buffer has.
TEST(BoardState, ACarriedPositionAddsOnlyItsWholeStepsToTheNextFrame) {
  auto a = busyBoard(4, 0x13);
  // Drained so the saved state carries no samples, and the loaded board's batch has the whole
  // buffer.
  a->DrainSamples();
  const state::Digest fp = state::Fingerprint(a->ROM);
  // Sets position and tick count, saves, loads into a fresh board, runs one frame and returns the
  // number of stereo pairs it produced.
  auto samplesAfterLoading = [&](double position, int64_t ticks) {
    a->snd.tickAcc = position;
    a->snd.n = ticks;
    a->snd.sum = 0;
    Bytes file;
    EXPECT_EQ(Snapshot(*a, fp, file), "");
    auto b = New(a->ROM);
    const Result<void> r = Restore(*b, fp, file);
    EXPECT_TRUE(r.Ok()) << r.Error().Text;
    EXPECT_TRUE(b->snd.out.empty());
    b->RunFrame();
    const std::vector<float> got = b->DrainSamples();
    for (float v : got) EXPECT_LE(std::abs(v), 1.0f);
    return static_cast<int64_t>(got.size() / 2);
  };
  const double step = a->snd.perSamp;
  const double edge = std::nextafter(longestStep, 0.0);
  // The longest step is six of this board's steps, so a position just below it holds 5 whole steps
  // (the floor of just under 6).
  const auto whole = static_cast<int64_t>(edge / step);
  ASSERT_EQ(whole, 5);
  const int64_t fromZero = samplesAfterLoading(0, 0);
  const int64_t fromEdge = samplesAfterLoading(edge, 27);
  // The extra samples must be 5 or 6: the whole steps, plus one when the remainders add up to a
  // step.
  EXPECT_GE(fromEdge - fromZero, whole);
  EXPECT_LE(fromEdge - fromZero, whole + 1);
}

// Above the chips' tick rate (a movie may ask for up to 400,000 a second) the path makes
// one sample a tick; its position stays below a step, so a state saved there after a
// while of play loads, and each frame makes no more samples than it has ticks.
TEST(BoardState, AStateSavedAboveTheTickRateLoads) {
  auto roms = testprog::busyROMs();
  auto a = New(*roms);
  // At 400,000 a second the rate is above the chips' tick rate, so one sample is made per tick.
  a->SetRate(400000);
  for (int i = 0; i < 30; ++i) {
    a->In0 = static_cast<uint8_t>(i);
    a->RunFrame();
    // Each frame may give at most soundPerFrame / 8 pairs plus a margin of 8, counted as floats
    // (two per pair).
    ASSERT_LE(a->DrainSamples().size(), 2 * static_cast<size_t>(soundPerFrame / 8 + 8)) << "frame " << i;
  }
  // At one sample a tick the position never reaches 1, which is what lets the saved state pass the
  // position check when it loads.
  EXPECT_LT(a->snd.tickAcc, 1.0);
  const state::Digest fp = state::Fingerprint(a->ROM);
  Bytes file;
  ASSERT_EQ(Snapshot(*a, fp, file), "");
  auto b = New(*roms);
  b->SetRate(400000);
  const Result<void> r = Restore(*b, fp, file);
  EXPECT_TRUE(r.Ok()) << r.Error().Text;
}

TEST(BoardState, TooManyUndrainedSamplesRefuseToSave) {
  auto b = busyBoard(1, 0);
  // `maxUndrained + 2` zero samples: an even count of silent samples, so only the count is wrong.
  b->snd.out.assign(maxUndrained + 2, 0.0f);
  Bytes out{1, 2};
  // Saving fails, and `out` still holds only its two earlier bytes: nothing is appended on
  // failure.
  EXPECT_NE(SaveState(*b, out), "");
  EXPECT_EQ(out, (Bytes{1, 2}));
}

}  // namespace
}  // namespace zandik::board
