#include "board/board.h"

#include <algorithm>

namespace zandik::board {

Board::Board(const assets::ROMs& roms)
    : ROM(roms), AY{ay8910::New(), ay8910::New()}, mainBus_(*this), soundBus_(*this) {
  Main.Bus = &mainBus_;
  Sound.Bus = &soundBus_;
  // Only chip 0's ports are wired: port A to the command latch, port B to the timer.
  AY[0].PortARead = [this] { return soundCmd; };
  AY[0].PortBRead = [this] { return timerTable[(Sound.Cycles / 512) % timerTable.size()]; };
  snd.setRate(48000);
  Reset();
}

std::unique_ptr<Board> New(const assets::ROMs& roms) { return std::make_unique<Board>(roms); }

void Board::Reset() {
  Main.Reset();
  Sound.Reset();
  frameMain = Main.Cycles;
  frameSound = static_cast<double>(Sound.Cycles);
  latch = 0;
  nmiEnable = false;
  soundIRQ = false;
  Mute = false;
}

void Board::PowerOn() {
  RAM.fill(0);
  ColorRAM.fill(0);
  VideoRAM.fill(0);
  for (auto& bank : SpriteRAM) bank.fill(0);
  SoundRAM.fill(0);
  Reset();
}

void Board::setLatch(uint16_t addr, uint8_t v) {
  const unsigned bit = addr & 7;
  const bool on = v & 1;
  const uint8_t old = latch;
  latch = static_cast<uint8_t>(on ? (latch | (1u << bit)) : (latch & ~(1u << bit)));
  switch (bit) {
    case 0:
      nmiEnable = on;
      break;
    case 1:
      // The sound processor's interrupt line is clocked by the rising edge.
      if (on && !(old & 0x02)) soundIRQ = true;
      break;
    case 2:
      Mute = on;
      break;
    default:
      break;
  }
}

void Board::setSoundCmd(uint8_t v) {
  soundCmd = v;
  if (OnSound) OnSound(v);
}

void Board::RunFrame() {
  const uint64_t fm = frameMain;
  const double fs = frameSound;
  inFrame = true;
  for (int line = 0; line < linesPerFrame; ++line) {
    if (line == nmiLine && nmiEnable) Main.NMI();

    const uint64_t mainTarget = fm + mainPerLine * static_cast<uint64_t>(line + 1);
    if (Hook) {
      while (Main.Cycles < mainTarget) {
        Hook(Main.PC);
        Main.Step();
      }
    } else {
      while (Main.Cycles < mainTarget) {
        if (Main.Halted) {
          // Nothing but the NMI wakes the main processor, and it comes between lines.
          Main.IdleUntil(mainTarget);
          break;
        }
        Main.Step();
      }
    }

    const auto soundTarget = static_cast<uint64_t>((line + 1) * soundPerLine + fs);
    while (Sound.Cycles < soundTarget) {
      const uint64_t c0 = Sound.Cycles;
      // The request stays asserted, and is offered before every instruction, until
      // the processor takes it; the bus floats high, so the data byte is RST 38h.
      if (soundIRQ && Sound.IRQ(0xFF)) soundIRQ = false;
      if (Sound.Halted && !(soundIRQ && Sound.IFF1)) {
        // A halted processor with no interrupt it could take idles to the line's end
        // or to the step that brings the sound path's catch-up, whichever is first.
        // (With the interrupt enabled but refused, EI has just run: the next step
        // clears that, so it is an ordinary one.)
        const int64_t toSync = std::max<int64_t>(syncThreshold - snd.pending, 1);
        const uint64_t syncAt = c0 + 4 * static_cast<uint64_t>((toSync + 3) / 4);
        Sound.IdleUntil(std::min(soundTarget, syncAt));
      } else {
        Sound.Step();
      }
      snd.pending += static_cast<int64_t>(Sound.Cycles - c0);
      if (snd.pending >= syncThreshold) noteSync(-1, 0, 0);
    }
  }
  inFrame = false;
  runEvents();
  frameMain = fm + mainPerFrame;
  frameSound = fs + soundPerFrame;
  ++Frames;
}

}  // namespace zandik::board
