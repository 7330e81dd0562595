// Both processors' memory maps: the page tables for plain memory, and the devices that
// the null pages leave to the board.
#include "board/board.h"

namespace zandik::board {

namespace {

void mapRead(z80::Pages& m, unsigned first, unsigned last, const uint8_t* base, unsigned sizeMask) {
  for (unsigned p = first; p <= last; ++p) m.read[p] = base + ((p << 8) & sizeMask);
}

void mapWrite(z80::Pages& m, unsigned first, unsigned last, uint8_t* base, unsigned sizeMask) {
  for (unsigned p = first; p <= last; ++p) m.write[p] = base + ((p << 8) & sizeMask);
}

}  // namespace

// 0x0000-0x7FFF ROM; 0x8000-0x83FF colour RAM, 0x8400-0x87FF video RAM, 0x8800-0x8FFF
// work RAM; 0x9000-0x9FFF the two 256-byte sprite banks by address bit 10. From
// 0xA000 the input decoder sees address bits 5-8, 13 and 15 only: with bit 13 clear
// (0xC000-0xDFFF) nothing answers, a page with bit 8 set reads nothing but 0xFF, and
// writes reach the sound command and the latch only with bit 8 set.
mainBus::mainBus(Board& board) : b(board) {
  mapRead(map, 0x00, 0x7F, b.ROM.Main.data(), 0x7FFF);
  mapWrite(map, 0x00, 0x7F, dropped.data(), 0);
  mapRead(map, 0x80, 0x83, b.ColorRAM.data(), 0x3FF);
  mapWrite(map, 0x80, 0x83, b.ColorRAM.data(), 0x3FF);
  mapRead(map, 0x84, 0x87, b.VideoRAM.data(), 0x3FF);
  mapWrite(map, 0x84, 0x87, b.VideoRAM.data(), 0x3FF);
  mapRead(map, 0x88, 0x8F, b.RAM.data(), 0x7FF);
  mapWrite(map, 0x88, 0x8F, b.RAM.data(), 0x7FF);
  for (unsigned p = 0x90; p <= 0x9F; ++p) {
    map.read[p] = b.SpriteRAM[(p >> 2) & 1].data();
    map.write[p] = b.SpriteRAM[(p >> 2) & 1].data();
  }
  for (unsigned p = 0xA0; p <= 0xFF; ++p) {
    const bool decoded = (p & 0x20) != 0;  // address bit 13
    const bool bit8 = (p & 0x01) != 0;
    map.read[p] = decoded && !bit8 ? nullptr : openBus.data();
    map.write[p] = decoded && bit8 ? nullptr : dropped.data();
  }
}

uint8_t mainBus::ReadDevice(uint16_t a) {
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

void mainBus::WriteDevice(uint16_t a, uint8_t v) {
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

// 0x0000-0x1FFF ROM, 0x2000-0x2FFF nothing, 0x3000-0x3FFF the 1 KB of RAM mirrored;
// the chips' data pages (0x4000, 0x6000) and every write from 0x4000 up go through the
// board; the chips' address latches read nothing, and neither does 0x8000-0xFFFF.
soundBus::soundBus(Board& board) : b(board) {
  mapRead(map, 0x00, 0x1F, b.ROM.Sound.data(), 0x1FFF);
  mapRead(map, 0x20, 0x2F, openBus.data(), 0);
  mapWrite(map, 0x00, 0x2F, dropped.data(), 0);
  mapRead(map, 0x30, 0x3F, b.SoundRAM.data(), 0x3FF);
  mapWrite(map, 0x30, 0x3F, b.SoundRAM.data(), 0x3FF);
  for (unsigned p = 0x40; p <= 0xFF; ++p) {
    const unsigned page = p >> 4;
    map.read[p] = page == 4 || page == 6 ? nullptr : openBus.data();
    map.write[p] = nullptr;
  }
}

// The sound processor polls chip 0's port B for the timer: the common case saves no
// registers and the catch-up before it waits in readChipLate.
uint8_t Board::readChip(int chip) {
  if (chipWrites[chip] != 0) [[unlikely]] return readChipLate(chip);
  const ay8910::Chip& c = AY[chip];
  if (chip == 0) {
    const uint8_t mixer = c.Reg[7];
    if (c.Addr() == 14 && !(mixer & 0x40)) return soundCmd;
    if (c.Addr() == 15 && !(mixer & 0x80)) return timer();
  }
  return c.Read();
}

uint8_t Board::readChipLate(int chip) {
  runEvents();
  return readChip(chip);
}

void soundBus::writeChipOrFilter(uint16_t a, uint8_t v) {
  switch (a >> 12) {
    case 3:
      b.watchWrite(a, v);
      return;
    case 4:
    case 6: {
      // The chips must have run up to this instruction before the register changes.
      const int chip = (a >> 13) & 1;
      if (b.inFrame) b.countSoundCycles();
      b.noteSync(chip, b.AY[chip].Addr(), v);
      return;
    }
    default:
      b.Filter = a & 0x0FFF;
      return;
  }
}

}  // namespace zandik::board
