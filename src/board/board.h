// The game's arcade board: two Z80s, two AY-3-8910s, work RAM, video RAM, input ports,
// DIP switches and an eight-bit output latch.
//
// Main processor, 3,072,000 Hz (192 cycles per scan line):
//   0x0000-0x7FFF program ROM          0x8000-0x83FF tile attributes (ColorRAM)
//   0x8400-0x87FF tile codes (VideoRAM) 0x8800-0x8FFF work RAM
//   0x9000-0x9FFF sprite RAM, bank by address bit 10, each 256-byte bank mirrored
//   0xA000-0xFFFF inputs and DIP switches (read, decoded on address bits 5-8, 13, 15),
//                 sound command at 0xA100 and latch bits at 0xA180-0xA187 (write)
// Latch bits: 0 frame NMI enable, 1 sound interrupt (on a rising edge), 2 audio mute,
// 3-7 wired to nothing we model. The main processor has no maskable interrupt; its NMI
// comes at the start of scan line 240 while latch bit 0 is set.
//
// Sound processor, 1,789,772 Hz, by address page (address >> 12):
//   0-1 sound ROM (8 KB)   3 sound RAM (1 KB, mirrored)   4/6 chip 0/1 data
//   5/7 chip 0/1 address latch   8-15 filter word: the low 12 address bits, data ignored
// Chip 0's port A carries the sound command, its port B a free-running timer that steps
// every 512 sound cycles through a ten-entry table. The sound processor's maskable
// interrupt is raised by the main processor's latch and held until accepted.
//
// Inputs, read by the main processor (In0 at 0xA080, In1 at 0xA0A0, In2 at 0xA0C0), all
// active low: a clear bit is a pressed control, 0xFF nothing pressed, unnamed bits 1.
//   In0: bit 0 coin, bit 1 service (the second coin slot), bit 3 start 1, bit 4 start 2
//   In1: bit 2 up, bit 3 down, bit 4 fire; In2 the same for player two, who shares
//        player one's controls on this cabinet, so In2 always equals In1
// DIP switches: DSW0 at 0xA0E0, DSW1 at 0xA000 (their fields: dips.h).
//
// A frame is 264 scan lines (60.606 frames a second). Both processors run against cycle
// targets measured from the frame start, so an instruction that overruns a line is paid
// back by the next and nothing drifts. Neither processor's I/O ports are wired: IN reads
// 0xFF and OUT does nothing.
//
// Not modelled: the video timing beyond the NMI line, bus contention, the watchdog and
// the latch bits that drive coin counters and the like.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "assets/roms.h"
#include "ay8910/ay8910.h"
#include "board/idle.h"
#include "board/sound.h"
#include "image/image.h"
#include "z80/cpu.h"

namespace zandik::board {

struct Board;
struct Gfx;

// What an address that nothing drives reads: the data bus floats high.
inline constexpr std::array<uint8_t, 256> openBus = [] {
  std::array<uint8_t, 256> page{};
  page.fill(0xFF);
  return page;
}();

// The main processor's view of the board: memory through its page table, the input
// and latch area through the board.
struct mainBus final : z80::Bus {
  explicit mainBus(Board& board);
  uint8_t Read(uint16_t addr) override;
  void Write(uint16_t addr, uint8_t v) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t v) override;
  uint8_t ReadDevice(uint16_t addr);
  void WriteDevice(uint16_t addr, uint8_t v);
  void SetTime(uint64_t cycles, uint64_t stepStart);
  Board& b;
  z80::Pages map;
  std::array<uint8_t, 256> dropped{};  // where writes to ROM and unwired areas go
};

// The sound processor's view of the board, decoded by the top four address bits.
struct soundBus final : z80::Bus {
  explicit soundBus(Board& board);
  uint8_t Read(uint16_t addr) override;
  void Write(uint16_t addr, uint8_t v) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t v) override;
  uint8_t ReadDevice(uint16_t addr);
  void WriteDevice(uint16_t addr, uint8_t v);
  void SetTime(uint64_t cycles, uint64_t stepStart);
  void writeChipOrFilter(uint16_t addr, uint8_t v);
  Board& b;
  z80::Pages map;
  std::array<uint8_t, 256> dropped{};
};

using MainCPU = z80::Core<mainBus>;
using SoundCPU = z80::Core<soundBus>;

}  // namespace zandik::board

// Each processor's run is compiled once, in a file of its own (run_main.cpp,
// run_sound.cpp): it is by far the largest function of the board, and the two build
// side by side.
extern template int64_t zandik::board::MainCPU::Run<zandik::board::mainBus>(uint64_t);
extern template int64_t zandik::board::SoundCPU::Run<zandik::board::soundBus>(uint64_t);

namespace zandik::board {

// Free-running timer read through chip 0's port B: one entry per 512 sound cycles.
inline constexpr std::array<uint8_t, 10> timerTable = {0x00, 0x10, 0x20, 0x30, 0x40,
                                                       0x90, 0xA0, 0xB0, 0xA0, 0xD0};

// The input bits (masks of the bits a pressed control clears).
namespace in0 {
inline constexpr uint8_t Coin = 0x01, Service = 0x02, Start1 = 0x08, Start2 = 0x10;
}
namespace in1 {
inline constexpr uint8_t Up = 0x04, Down = 0x08, Fire = 0x10;
}

inline constexpr int linesPerFrame = 264;
inline constexpr int nmiLine = 240;
inline constexpr uint64_t mainPerLine = 192;
inline constexpr uint64_t mainPerFrame = mainPerLine * linesPerFrame;  // 0xC600
inline constexpr double soundPerFrame = 29531.238;
inline constexpr double soundPerLine = soundPerFrame / linesPerFrame;
// A sound path catch-up once this many sound cycles have run without one, so the
// chips never lag the sound processor by more than a fraction of a millisecond.
inline constexpr int64_t syncThreshold = 256;

// The whole board. Made by New and never copied or moved: both buses and the chips'
// port callbacks point back at it.
struct Board {
  explicit Board(const assets::ROMs& roms);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // A private copy of the ROM set: the board then depends on nobody else's lifetime,
  // and program fetches index an array inside the board.
  const assets::ROMs ROM;
  MainCPU Main;
  SoundCPU Sound;
  std::array<ay8910::Chip, 2> AY;
  std::array<uint8_t, 2048> RAM{};
  std::array<uint8_t, 1024> ColorRAM{};
  std::array<uint8_t, 1024> VideoRAM{};
  std::array<std::array<uint8_t, 256>, 2> SpriteRAM{};
  std::array<uint8_t, 1024> SoundRAM{};
  uint8_t In0 = 0xFF, In1 = 0xFF, In2 = 0xFF;  // a clear bit is a pressed input
  uint8_t DSW0 = 0xFF, DSW1 = 0x7B;
  uint8_t latch = 0;
  bool nmiEnable = false;
  uint8_t soundCmd = 0;
  bool soundIRQ = false;
  uint16_t Filter = 0;
  bool Mute = false;
  sound snd;
  std::function<void(uint16_t)> Hook;    // main PC before each main instruction
  std::function<void(uint8_t)> OnSound;  // every sound command, as it is written
  uint64_t Frames = 0;
  uint64_t frameMain = 0;
  double frameSound = 0;

  // Restarts both processors and clears the latch; RAM, chips, the sound path, the
  // filter word, the last command, the inputs and Frames stay.
  void Reset();
  // Clears every RAM, then Reset.
  void PowerOn();
  // Runs 264 scan lines of both processors and the sound path.
  void RunFrame();

  // Output sample rate in samples per second of emulated time; the cabinet scales its
  // device rate by 60.606 / 60 so that one frame's samples fill one update. A rate of
  // zero or below means nothing and is ignored; above the chips' tick rate, the path
  // makes one sample a tick.
  void SetRate(int rate);
  // Brings the sound path up to date and hands over every stereo value produced since
  // the last drain (left, right, left, ...; each pair equal; all within -1 ... 1).
  std::vector<float> DrainSamples();
  // The same into a caller's buffer, whose storage is reused; dst is replaced.
  void DrainSamples(std::vector<float>& dst);

  // Video (board/video.h): rows [first, last) of the upright picture, with or without
  // the sprites, drawn straight into img with upright point (j, i) at
  // (x + j, y + i - first). Rows are clamped to 0-255; does nothing when img lacks any
  // of the points. Allocates nothing.
  void RenderUpright(const Gfx& gfx, image::RGBA& img, int x, int y, int first, int last, bool sprites) const;

  // Latch write: bit number from the address, bit value from data bit 0.
  void setLatch(uint16_t addr, uint8_t v);
  // Sound command write: stored for chip 0's port A and reported to OnSound.
  void setSoundCmd(uint8_t v);
  // What the sound processor reads from a chip's data page. Chip 0's ports are wired
  // on the board and answered here (the callbacks the board installs give the same
  // answers to anyone reading the chip itself).
  uint8_t readChip(int chip);
  // The free-running timer on chip 0's port B.
  uint8_t timer() const { return timerTable[(Sound.Cycles / 512) % timerTable.size()]; }
  // Turns all whole groups of eight pending sound cycles into chip ticks and samples.
  void sync();

  // The sound path runs behind the sound processor. What a catch-up would do at a
  // point of the program (the ticks it would run, with the filter word and mute bit of
  // that moment) and the chip register write that follows it are noted as an event;
  // the events run in order, as one batch, when the frame ends, when samples are
  // drained, when the list is full, or before the sound processor reads a chip that
  // has writes waiting. Outside RunFrame the list is always empty: a bus write made
  // from outside runs at once.
  struct soundEvent {
    int64_t ticks;    // ticks to run first (0: none, and no catch-up)
    uint16_t filter;  // the filter word for those ticks
    bool mute;        // the mute bit for them
    int8_t chip;      // the chip written afterwards, or -1 for none
    uint8_t reg;      // its register
    uint8_t value;
  };
  static constexpr int maxEvents = 256;
  std::array<soundEvent, maxEvents> events{};
  int nEvents = 0;
  std::array<int, 2> chipWrites{};  // events of each chip waiting
  bool inFrame = false;             // RunFrame is running
  // While RunFrame runs the main processor over the whole frame (mainPass), what it
  // hands to the sound side is noted by scan line, in line order; the instruction now
  // running began at mainStep.
  struct mainNote {
    int line = 0;
    bool setsCmd = false;
    uint8_t cmd = 0;
    bool irq = false;
    bool setsMute = false;
    bool mute = false;
  };
  std::array<mainNote, linesPerFrame> mainNotes{};
  int nMainNotes = 0;
  bool mainPass = false;
  uint64_t mainStep = 0;
  // The note of the line that the running main instruction belongs to.
  mainNote& lineNote();
  // While RunFrame runs the sound processor, `snd.pending` holds its cycles up to
  // soundCounted; the instruction now running began at soundStep (which the sound
  // bus learns before every device access).
  uint64_t soundCounted = 0;
  uint64_t soundStep = 0;
  // Brings `snd.pending` up to the start of the sound instruction now running.
  void countSoundCycles() {
    snd.pending += static_cast<int64_t>(soundStep - soundCounted);
    soundCounted = soundStep;
  }
  // Notes a catch-up at this point of the program, followed by a register write to
  // `chip` (-1: none).
  void noteSync(int chip, uint8_t reg, uint8_t value);
  // Runs every noted event.
  void runEvents();

  // Idle laps (board/idle.h): the laps of the sound program's waiting loops are
  // replayed from records instead of run, where a record provably covers them. Off,
  // the sound processor runs every instruction; either way every frame ends the same.
  // SkippedLaps counts the laps replayed so far.
  bool SkipIdleLaps = true;
  uint64_t SkippedLaps = 0;
  // While a lap is on trial, the sound RAM's pages are taken out of the sound bus's
  // page table, so that every access to it, and every chip read, comes to these two.
  bool lapWatch = false;
  uint8_t watchRead(uint16_t addr);
  void watchWrite(uint16_t addr, uint8_t v);

 private:
  void releaseOut();
  // readChip once the noted events have run.
  [[gnu::noinline]] uint8_t readChipLate(int chip);
  void runMain(uint64_t target);
  void runSound(uint64_t target);
  void stepSoundWithRequest(uint64_t target);
  // Idle laps (board/idle.cpp): whether a stretch starting here looks for them, at a
  // known lap start or when the next trial is due (counting the stretches it waits).
  bool lapDue() {
    return SkipIdleLaps && !Sound.Halted && (Sound.PC == lapPC_ || onLapMark(Sound.PC) || --trialWait_ < 0);
  }
  // Idle laps: at the start of a stretch, replays recorded laps from here or puts the
  // lap from here on trial; returns whether the sound processor moved on.
  bool idleLap(uint64_t target);
  bool replayLaps(uint64_t target);
  uint64_t findLap(uint64_t target, unsigned& slot) const;
  uint64_t lapsThatFit(const lapRecord& p, uint64_t target) const;
  void replay(const lapRecord& p, uint64_t laps);
  bool lapTrial(uint64_t target);
  // What chip `chip` answers with register `reg` addressed at sound cycle `cycles`,
  // its writes all made; `timed` tells that the answer is the timer's, `pure` is
  // cleared when the answer comes from a callback.
  uint8_t chipAnswer(int chip, uint8_t reg, uint64_t cycles, bool& timed, bool& pure) const;

  // Records, lapWays to a set of keys, and their keys, by which they are looked up.
  std::array<lapRecord, lapSets * lapWays> records_{};
  std::array<uint64_t, lapSets * lapWays> recordKeys_{};
  std::array<uint32_t, lapSets * lapWays> recordGen_{};  // records written to each slot
  std::array<uint8_t, lapSets> nextStill_{}, nextWay_{};  // the oldest of each part
  lapRecord trial_{};
  uint64_t trialStart_ = 0;
  bool lapSpoiled_ = false;    // the trial lap did something no replay may do
  bool lapChanged_ = false;   // the trial lap wrote a RAM byte with a new value
  uint32_t lapPC_ = 0x10000;  // where the last still lap starts (none: out of range)
  int trialWait_ = 0;         // stretches before the next trial
  int trialBackoff_ = 1;
  int lapMisses_ = 0;         // trials at lapPC_ since the last replay
  // The instructions of still laps (below 0x4000, where code can lie): a stretch that
  // starts on one puts the lap from there on trial at once.
  std::array<uint64_t, 0x4000 / 64> lapMarks_{};
  bool onLapMark(unsigned pc) const { return pc < 0x4000 && ((lapMarks_[pc >> 6] >> (pc & 63)) & 1) != 0; }
  void markLapPC(unsigned pc) {
    if (pc < 0x4000) lapMarks_[pc >> 6] |= uint64_t{1} << (pc & 63);
  }

  mainBus mainBus_;
  soundBus soundBus_;
};

// A board at power-on, ready to run, with its output rate at 48,000.
std::unique_ptr<Board> New(const assets::ROMs& roms);

// ---- bus access, inline so that each processor's step loop sees through it ----

inline uint8_t mainBus::Read(uint16_t a) {
  if (const uint8_t* page = map.read[a >> 8]) [[likely]] return page[a & 0xFF];
  return ReadDevice(a);
}

inline void mainBus::Write(uint16_t a, uint8_t v) {
  if (uint8_t* page = map.write[a >> 8]) [[likely]] {
    page[a & 0xFF] = v;
    return;
  }
  WriteDevice(a, v);
}

// While the processors run their records are not up to date; the devices read their
// clocks from them, so each run tells its bus where it stands before a device access.
inline void mainBus::SetTime(uint64_t cycles, uint64_t stepStart) {
  b.Main.Cycles = cycles;
  b.mainStep = stepStart;
}
inline void soundBus::SetTime(uint64_t cycles, uint64_t stepStart) {
  b.Sound.Cycles = cycles;
  b.soundStep = stepStart;
}

inline uint8_t mainBus::In(uint16_t) { return 0xFF; }
inline void mainBus::Out(uint16_t, uint8_t) {}

inline uint8_t soundBus::Read(uint16_t a) {
  if (const uint8_t* page = map.read[a >> 8]) [[likely]] return page[a & 0xFF];
  return ReadDevice(a);
}

inline void soundBus::Write(uint16_t a, uint8_t v) {
  if (uint8_t* page = map.write[a >> 8]) [[likely]] {
    page[a & 0xFF] = v;
    return;
  }
  WriteDevice(a, v);
}

// Reads reach devices only on the chips' data pages, 0x4000 and 0x6000 (and the sound
// RAM while a lap is watched).
inline uint8_t soundBus::ReadDevice(uint16_t a) {
  if (b.lapWatch) [[unlikely]] return b.watchRead(a);
  return b.readChip((a >> 13) & 1);
}

// Every write from 0x4000 up is a device write; the chips' address latches, at 0x5000
// and 0x7000, are the busiest. (While a lap is watched, sound RAM writes come here.)
inline void soundBus::WriteDevice(uint16_t a, uint8_t v) {
  if ((a & 0xD000) == 0x5000) {
    b.AY[(a >> 13) & 1].Address(v & 0x0F);
    return;
  }
  writeChipOrFilter(a, v);
}

inline uint8_t soundBus::In(uint16_t) { return 0xFF; }
inline void soundBus::Out(uint16_t, uint8_t) {}

}  // namespace zandik::board
