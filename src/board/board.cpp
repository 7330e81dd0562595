#include "board/board.h"

#include <algorithm>

namespace zandik::board {

Board::Board(const assets::ROMs& roms)
    : ROM(roms), AY{ay8910::New(), ay8910::New()}, mainBus_(*this), soundBus_(*this) {
  Main.Bus = &mainBus_;
  Sound.Bus = &soundBus_;
  // Only chip 0's ports are wired: port A to the command latch, port B to the timer.
  AY[0].PortARead = [this] { return soundCmd; };
  AY[0].PortBRead = [this] { return timer(); };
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
      if (on && !(old & 0x02)) {
        soundIRQ = true;
        if (mainPass) lineNote().irq = true;
      }
      break;
    case 2:
      Mute = on;
      if (mainPass) {
        mainNote& n = lineNote();
        n.setsMute = true;
        n.mute = on;
      }
      break;
    default:
      break;
  }
}

void Board::setSoundCmd(uint8_t v) {
  soundCmd = v;
  if (mainPass) {
    mainNote& n = lineNote();
    n.setsCmd = true;
    n.cmd = v;
  }
  if (OnSound) OnSound(v);
}

Board::mainNote& Board::lineNote() {
  const uint64_t since = mainStep > frameMain ? mainStep - frameMain : 0;
  const int line = static_cast<int>(std::min<uint64_t>(since / mainPerLine, linesPerFrame - 1));
  if (nMainNotes == 0 || mainNotes[nMainNotes - 1].line != line) mainNotes[nMainNotes++] = {line};
  return mainNotes[nMainNotes - 1];
}

// Scan line by scan line, the main processor runs first and the sound processor after
// it. Nothing the sound side does reaches the main processor, so the main processor
// runs the whole frame first (stopping only for the NMI at line 240) and notes, by
// line, what it hands to the sound side: commands, interrupt requests and the mute
// bit. The sound processor then runs from one noted line to the next, and each note
// takes effect at the start of its line, as between the two halves of that line.
void Board::RunFrame() {
  const uint64_t fm = frameMain;
  const double fs = frameSound;
  inFrame = true;

  const uint8_t cmdBefore = soundCmd;
  const bool irqBefore = soundIRQ, muteBefore = Mute;
  mainPass = true;
  nMainNotes = 0;
  runMain(fm + mainPerLine * nmiLine);
  if (nmiEnable) Main.NMI();
  runMain(fm + mainPerFrame);
  mainPass = false;

  soundCmd = cmdBefore;
  soundIRQ = irqBefore;
  Mute = muteBefore;
  auto lineEnd = [fs](int line) { return static_cast<uint64_t>((line + 1) * soundPerLine + fs); };
  for (int k = 0; k < nMainNotes; ++k) {
    const mainNote& n = mainNotes[k];
    if (n.line > 0) runSound(lineEnd(n.line - 1));
    if (n.setsCmd) soundCmd = n.cmd;
    if (n.irq) soundIRQ = true;
    if (n.setsMute) Mute = n.mute;
  }
  runSound(lineEnd(linesPerFrame - 1));

  inFrame = false;
  runEvents();
  frameMain = fm + mainPerFrame;
  frameSound = fs + soundPerFrame;
  ++Frames;
}

void Board::runMain(uint64_t target) {
  if (Hook) [[unlikely]] {
    while (Main.Cycles < target) {
      Hook(Main.PC);
      Main.Step();
    }
    return;
  }
  // A run ends early after EI too; nothing but the NMI interrupts the main processor,
  // so it goes straight on.
  while (Main.Cycles < target) {
    Main.Run(target);
    // Nothing but the NMI wakes the main processor, and it comes at line 240.
    if (Main.Halted) Main.IdleUntil(target);
  }
}

// The sound path counts the sound processor's cycles, and catches up once 256 have
// gathered since the last catch-up. Between two such points, and with no interrupt
// request waiting, nothing outside the processor happens, so it runs as one stretch
// and its cycles are counted once at the end; a chip write inside the stretch counts
// them up to its own instruction first (soundCounted, soundStep).
void Board::runSound(uint64_t target) {
  while (Sound.Cycles < target) {
    if (soundIRQ) [[unlikely]] {
      stepSoundWithRequest(target);
      continue;
    }
    if (lapDue() && idleLap(target)) continue;
    const uint64_t start = Sound.Cycles;
    const auto toSync = static_cast<uint64_t>(std::max<int64_t>(syncThreshold - snd.pending, 1));
    const uint64_t until = std::min(target, start + toSync);
    soundCounted = start;
    if (Sound.Halted) {
      // Idles to the line's end or to the step that brings the catch-up.
      Sound.IdleUntil(until);
    } else {
      Sound.Run(until);
    }
    snd.pending += static_cast<int64_t>(Sound.Cycles - soundCounted);
    if (snd.pending >= syncThreshold) noteSync(-1, 0, 0);
  }
}

// One sound instruction with the interrupt request raised: it is offered before every
// instruction until the processor takes it; the bus floats high, so the data byte is
// RST 38h. The cycles of an accepted interrupt count with the instruction after it.
void Board::stepSoundWithRequest(uint64_t target) {
  const uint64_t c0 = Sound.Cycles;
  // The sound path counts none of this step's cycles before it ends: neither a chip
  // write in the interrupt's push nor one in the instruction sees them.
  soundCounted = c0;
  if (Sound.IRQ(0xFF)) soundIRQ = false;
  const uint64_t afterRequest = Sound.Cycles;
  soundCounted = afterRequest;
  if (Sound.Halted && !(soundIRQ && Sound.IFF1)) {
    // Halted with the interrupt masked: idle as in a stretch. (With the interrupt
    // enabled but refused, EI has just run: the next step clears that, so it is an
    // ordinary one.)
    const int64_t toSync = std::max<int64_t>(syncThreshold - snd.pending, 1);
    const uint64_t syncAt = c0 + 4 * static_cast<uint64_t>((toSync + 3) / 4);
    Sound.IdleUntil(std::min(target, syncAt));
  } else {
    Sound.Step();
  }
  snd.pending += static_cast<int64_t>(afterRequest - c0) + static_cast<int64_t>(Sound.Cycles - soundCounted);
  if (snd.pending >= syncThreshold) noteSync(-1, 0, 0);
}

}  // namespace zandik::board
