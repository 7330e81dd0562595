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
#include "board/sound.h"
#include "image/image.h"
#include "z80/cpu.h"

namespace zandik::board {

struct Board;
struct Gfx;

// The main processor's view of the board. Holds only the board; every access is a
// couple of range tests and an array index.
struct mainBus final : z80::Bus {
  explicit mainBus(Board& board) : b(board) {}
  uint8_t Read(uint16_t addr) override;
  void Write(uint16_t addr, uint8_t v) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t v) override;
  Board& b;
};

// The sound processor's view of the board, decoded by the top four address bits.
struct soundBus final : z80::Bus {
  explicit soundBus(Board& board) : b(board) {}
  uint8_t Read(uint16_t addr) override;
  void Write(uint16_t addr, uint8_t v) override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t v) override;
  Board& b;
};

using MainCPU = z80::Core<mainBus>;
using SoundCPU = z80::Core<soundBus>;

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
  // zero or below means nothing and is ignored.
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
  // Notes a catch-up at this point of the program, followed by a register write to
  // `chip` (-1: none).
  void noteSync(int chip, uint8_t reg, uint8_t value);
  // Runs every noted event.
  void runEvents();

 private:
  void releaseOut();

  mainBus mainBus_;
  soundBus soundBus_;
};

// A board at power-on, ready to run, with its output rate at 48,000.
std::unique_ptr<Board> New(const assets::ROMs& roms);

// ---- bus access, inline so that each processor's step loop sees through it ----

inline uint8_t mainBus::Read(uint16_t a) {
  if (a < 0x8000) return b.ROM.Main[a];
  if (a < 0x8400) return b.ColorRAM[a & 0x3FF];
  if (a < 0x8800) return b.VideoRAM[a & 0x3FF];
  if (a < 0x9000) return b.RAM[a & 0x7FF];
  if (a < 0xA000) return b.SpriteRAM[(a >> 10) & 1][a & 0xFF];
  // Only address bits 5-8, 13 and 15 reach the input decoder; bit 15 is always set
  // here, and with bit 13 clear nothing answers.
  switch (a & 0xA1E0) {
    case 0xA000:
    case 0xA020:
    case 0xA040:
    case 0xA060:
      return b.DSW1;
    case 0xA080:
      return b.In0;
    case 0xA0A0:
      return b.In1;
    case 0xA0C0:
      return b.In2;
    case 0xA0E0:
      return b.DSW0;
    default:
      return 0xFF;
  }
}

inline void mainBus::Write(uint16_t a, uint8_t v) {
  if (a < 0x8000) return;
  if (a < 0x8400) {
    b.ColorRAM[a & 0x3FF] = v;
  } else if (a < 0x8800) {
    b.VideoRAM[a & 0x3FF] = v;
  } else if (a < 0x9000) {
    b.RAM[a & 0x7FF] = v;
  } else if (a < 0xA000) {
    b.SpriteRAM[(a >> 10) & 1][a & 0xFF] = v;
  } else {
    switch (a & 0xA180) {
      case 0xA100:
        b.setSoundCmd(v);
        break;
      case 0xA180:
        b.setLatch(a, v);
        break;
      default:
        break;
    }
  }
}

inline uint8_t mainBus::In(uint16_t) { return 0xFF; }
inline void mainBus::Out(uint16_t, uint8_t) {}

inline uint8_t soundBus::Read(uint16_t a) {
  if (a < 0x2000) return b.ROM.Sound[a];  // program fetches first
  switch (a >> 12) {
    case 0:
    case 1:
      return b.ROM.Sound[a & 0x1FFF];
    case 3:
      return b.SoundRAM[a & 0x3FF];
    case 4:
      if (b.chipWrites[0] != 0) b.runEvents();
      return b.AY[0].Read();
    case 6:
      if (b.chipWrites[1] != 0) b.runEvents();
      return b.AY[1].Read();
    default:
      return 0xFF;
  }
}

inline void soundBus::Write(uint16_t a, uint8_t v) {
  switch (a >> 12) {
    case 0:
    case 1:
    case 2:
      return;
    case 3:
      b.SoundRAM[a & 0x3FF] = v;
      return;
    case 4:
      // The chips must have run up to this instruction before the register changes.
      b.noteSync(0, b.AY[0].Addr(), v);
      return;
    case 5:
      b.AY[0].Address(v & 0x0F);
      return;
    case 6:
      b.noteSync(1, b.AY[1].Addr(), v);
      return;
    case 7:
      b.AY[1].Address(v & 0x0F);
      return;
    default:
      b.Filter = a & 0x0FFF;
      return;
  }
}

inline uint8_t soundBus::In(uint16_t) { return 0xFF; }
inline void soundBus::Out(uint16_t, uint8_t) {}

}  // namespace zandik::board
