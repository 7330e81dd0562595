// Zilog Z80, instruction-level interpreter.
//
// Models the programmer-visible machine: the main and alternate register sets,
// IX/IY, SP, PC, I, the refresh counter R, both interrupt flip-flops, the
// interrupt mode and the halted state. Time is counted in clock cycles
// (T-states); every instruction adds its whole cost to `Cycles` when it runs.
// Flags are exact, including the undocumented bits 5 (Y) and 3 (X), and every
// byte sequence is a defined instruction (undocumented opcodes, the IXH/IXL
// halves, DD CB copies into registers, ED no-ops).
//
// Not modelled: the internal WZ register (BIT n,(HL) takes Y and X from the
// byte read), the timing of bus accesses inside an instruction (they happen in
// program order within one Step), execution of the data byte in interrupt
// mode 0 (it behaves as mode 1), and any interrupt lockout other than the one
// instruction after EI. Interrupts are accepted only when the owner calls NMI
// or IRQ between steps.
//
// Memory and ports are reached through a bus object that the owner installs in
// `Bus`. `Core` is a template over that bus type so that a board with a final
// bus class gets every access inlined; `CPU` is the same core over the
// abstract `Bus` interface for owners that prefer virtual calls. A bus that
// lays its memory out in 256-byte pages (`PagedBus`) is read and written
// straight through its page table; only its device pages cost a call.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zandik::z80 {

// Memory and port interface the CPU calls, one byte per call, in the order the
// instruction uses the bytes. Port addresses are the full 16 bits the Z80 puts
// on the address bus (A or B in the high byte).
class Bus {
public:
  virtual ~Bus() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t Read(uint16_t addr) = 0;
  virtual void Write(uint16_t addr, uint8_t value) = 0;
};

// A memory map as 256 pages of 256 bytes: a page of plain memory points at its
// bytes, a null page has devices on it.
struct Pages {
  std::array<const uint8_t*, 256> read{};
  std::array<uint8_t*, 256> write{};
};

// A bus with a page table. The processor reads and writes plain pages itself and
// calls ReadDevice and WriteDevice for null pages. Just before each device or
// port access it tells the bus, through SetTime, its cycle count and the count
// at which the instruction now running began.
template <class B>
concept PagedBus = requires(B& b, uint16_t a, uint8_t v, uint64_t c) {
  { b.map } -> std::convertible_to<const Pages&>;
  { b.ReadDevice(a) } -> std::same_as<uint8_t>;
  b.WriteDevice(a, v);
  b.SetTime(c, c);
};

inline constexpr uint8_t FlagS = 0x80;
inline constexpr uint8_t FlagZ = 0x40;
inline constexpr uint8_t FlagY = 0x20;
inline constexpr uint8_t FlagH = 0x10;
inline constexpr uint8_t FlagX = 0x08;
inline constexpr uint8_t FlagPV = 0x04;
inline constexpr uint8_t FlagN = 0x02;
inline constexpr uint8_t FlagC = 0x01;

// S, Y and X copied from the value, Z for zero, P/V for even parity; H, N and C
// clear. Logic, rotation and input results take their flags straight from it.
inline constexpr std::array<uint8_t, 256> szpFlags = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
    t[v] = uint8_t((v & 0xA8) | (v == 0 ? 0x40 : 0) | ((bits & 1) == 0 ? 0x04 : 0));
  }
  return t;
}();

// INC and DEC by their result: every flag but C, which they keep. H is the carry out
// of (into) bit 3, P/V the step from 0x7F to 0x80 (0x80 to 0x7F).
inline constexpr std::array<uint8_t, 256> incFlags = [] {
  std::array<uint8_t, 256> t{};
  for (int r = 0; r < 256; ++r) {
    t[r] = uint8_t((szpFlags[r] & 0xE8) | ((r & 0x0F) == 0 ? FlagH : 0) | (r == 0x80 ? FlagPV : 0));
  }
  return t;
}();
inline constexpr std::array<uint8_t, 256> decFlags = [] {
  std::array<uint8_t, 256> t{};
  for (int r = 0; r < 256; ++r) {
    t[r] = uint8_t((szpFlags[r] & 0xE8) | ((r & 0x0F) == 0x0F ? FlagH : 0) | (r == 0x7F ? FlagPV : 0) | FlagN);
  }
  return t;
}();

template <class BusT>
class Core {
public:
  uint8_t A = 0, F = 0, B = 0, C = 0, D = 0, E = 0, H = 0, L = 0;
  uint8_t A_ = 0, F_ = 0, B_ = 0, C_ = 0, D_ = 0, E_ = 0, H_ = 0, L_ = 0;
  uint16_t IX = 0, IY = 0;
  uint16_t SP = 0, PC = 0;
  uint8_t I = 0, R = 0;
  bool IFF1 = false, IFF2 = false;
  uint8_t IM = 0;
  bool Halted = false;
  bool eiPending = false;
  BusT* Bus = nullptr;
  uint64_t Cycles = 0;
  uint8_t Q = 0;

  // A run of DD/FD prefixes longer than this ends the step at the next prefix
  // byte, so that memory filled with prefixes cannot keep one Step from
  // returning. The prefixes already taken had no effect beyond their cycles
  // and R, so the instruction that finally follows behaves the same.
  static constexpr int maxPrefixRun = 256;

  // Owner operations.
  void Reset();
  int Step();
  // Executes instructions, as repeated Steps would, until Cycles reaches `until`
  // (the last one may run past it) or the processor halts; returns how many ran.
  // Interrupts are not looked at: the owner offers them between runs. The run works
  // on a copy of the record and writes it back when it returns: until then the bus
  // learns the clock only through SetTime (and may keep it in Cycles), and no other
  // field here may be read or changed from inside a bus call.
  // A member template, so that the explicit instantiation of the virtual-bus core
  // below leaves it out: the run is large to compile, and an owner compiles it for
  // its own bus type where it uses it (or in one file of its choosing, declared
  // `extern template` beside the bus).
  template <class B = BusT>
#if defined(__GNUC__)
  // Everything an opcode calls is inlined into the run's loop (the device pages stay
  // out of line).
  [[gnu::flatten]]
#endif
#if defined(__GNUC__) && !defined(__clang__)
  // GCC's second pass of redundant-load removal, after register allocation, takes a
  // fifth of the run's compile time and changes nothing it runs: the same host
  // instructions per Z80 instruction with it and without it.
  [[gnu::optimize("no-gcse-after-reload")]]
#endif
  int64_t Run(uint64_t until);
  // Idles a halted processor until Cycles reaches `until`, in one go: every field,
  // R and Cycles included, ends exactly as the run of 4-cycle halted Steps that
  // would first reach it leaves them. Does nothing when not halted or when Cycles
  // is already there. Returns the cycles taken.
  uint64_t IdleUntil(uint64_t until);
  void NMI();
  bool IRQ(uint8_t data);

  uint16_t AF() const { return uint16_t(A << 8 | F); }
  uint16_t BC() const { return uint16_t(B << 8 | C); }
  uint16_t DE() const { return uint16_t(D << 8 | E); }
  uint16_t HL() const { return uint16_t(H << 8 | L); }
  void setAF(uint16_t v) { A = uint8_t(v >> 8); F = uint8_t(v); }
  void setBC(uint16_t v) { B = uint8_t(v >> 8); C = uint8_t(v); }
  void setDE(uint16_t v) { D = uint8_t(v >> 8); E = uint8_t(v); }
  void setHL(uint16_t v) { H = uint8_t(v >> 8); L = uint8_t(v); }

  // Bus primitives.
  uint8_t rd(uint16_t a) {
    if constexpr (PagedBus<BusT>) {
      if (const uint8_t* page = Bus->map.read[unsigned{a} >> 8]) [[likely]] return page[a & 0xFF];
      return rdDevice(a);
    } else {
      return Bus->Read(a);
    }
  }
  void wr(uint16_t a, uint8_t v) {
    if constexpr (PagedBus<BusT>) {
      if (uint8_t* page = Bus->map.write[unsigned{a} >> 8]) [[likely]] {
        page[a & 0xFF] = v;
        return;
      }
      wrDevice(a, v);
    } else {
      Bus->Write(a, v);
    }
  }
  uint8_t in(uint16_t port) {
    if constexpr (PagedBus<BusT>) Bus->SetTime(Cycles, stepStart);
    return Bus->In(port);
  }
  void out(uint16_t port, uint8_t v) {
    if constexpr (PagedBus<BusT>) Bus->SetTime(Cycles, stepStart);
    Bus->Out(port, v);
  }
  // Words: both bytes in one page of memory in one look-up, anything else byte by
  // byte in the order the processor uses them.
  uint16_t rd16(uint16_t a) {
    if constexpr (PagedBus<BusT>) {
      const uint8_t* page = Bus->map.read[unsigned{a} >> 8];
      if (page != nullptr && (a & 0xFF) != 0xFF) [[likely]] return le16(page + (a & 0xFF));
    }
    uint8_t lo = rd(a);
    return uint16_t(rd(uint16_t(a + 1)) << 8 | lo);
  }
  void wr16(uint16_t a, uint16_t v) {
    if constexpr (PagedBus<BusT>) {
      uint8_t* page = Bus->map.write[unsigned{a} >> 8];
      if (page != nullptr && (a & 0xFF) != 0xFF) [[likely]] {
        setLe16(page + (a & 0xFF), v);
        return;
      }
    }
    wr(a, uint8_t(v));
    wr(uint16_t(a + 1), uint8_t(v >> 8));
  }
  // Opcode fetches count into rSteps while an instruction runs; Step and Run
  // fold them into R when they return, and the instructions that read or
  // write R fold them first.
  void incR() { ++rSteps; }
  void foldR() {
    R = uint8_t((R & 0x80) | ((R + rSteps) & 0x7F));
    rSteps = 0;
  }
  uint8_t fetch() {
    incR();
    return fetch2();
  }
  uint8_t fetch2() {
    const unsigned pc = PC;
    PC = uint16_t(pc + 1);
    if constexpr (PagedBus<BusT>) {
      if (const uint8_t* page = Bus->map.read[pc >> 8]) [[likely]] return page[pc & 0xFF];
      return rdDevice(uint16_t(pc));
    } else {
      return Bus->Read(uint16_t(pc));
    }
  }
  uint16_t fetch16() {
    if constexpr (PagedBus<BusT>) {
      // Both bytes from one page of memory: one look-up. Anything else (a device page,
      // or the two bytes on two pages) out of line, so that the common case needs no
      // registers saved.
      const unsigned pc = PC;
      const uint8_t* page = Bus->map.read[pc >> 8];
      if (page != nullptr && (pc & 0xFF) != 0xFF) [[likely]] {
        PC = uint16_t(pc + 2);
        return le16(page + (pc & 0xFF));
      }
      return fetch16Slow();
    } else {
      uint8_t lo = fetch2();
      return uint16_t(fetch2() << 8 | lo);
    }
  }
  // The little-endian word at p (low byte first, as the Z80 keeps words).
  static uint16_t le16(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    } else {
      return uint16_t(p[1] << 8 | p[0]);
    }
  }
  static void setLe16(uint8_t* p, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, 2);
    } else {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }
  }
  // The stack: high byte first on a push, low byte first on a pop.
  void push(uint16_t v) {
    if constexpr (PagedBus<BusT>) {
      const unsigned a = uint16_t(SP - 2);
      uint8_t* page = Bus->map.write[a >> 8];
      if (page != nullptr && (a & 0xFF) != 0xFF) [[likely]] {
        SP = uint16_t(a);
        setLe16(page + (a & 0xFF), v);
        return;
      }
    }
    wr(--SP, uint8_t(v >> 8));
    wr(--SP, uint8_t(v));
  }
  uint16_t pop() {
    if constexpr (PagedBus<BusT>) {
      const unsigned a = SP;
      const uint8_t* page = Bus->map.read[a >> 8];
      if (page != nullptr && (a & 0xFF) != 0xFF) [[likely]] {
        SP = uint16_t(a + 2);
        return le16(page + (a & 0xFF));
      }
    }
    uint8_t lo = rd(SP++);
    return uint16_t(rd(SP++) << 8 | lo);
  }

  // Register selection; idx 0 = HL, 1 = IX, 2 = IY.
  uint8_t getr(int r, int idx) const;
  void setr(int r, int idx, uint8_t v);
  uint16_t hlx(int idx) const { return idx == 0 ? HL() : idx == 1 ? IX : IY; }
  void sethlx(int idx, uint16_t v);
  uint16_t rp(int p, int idx) const;
  void setrp(int p, int idx, uint16_t v);
  bool cond(int c) const;
  uint16_t disp(int idx);

  // Decoders.
  void exec(uint8_t op, int idx);
  void execCB(int idx);
  void execED();
  int blockOp(int y, int z);

  // Arithmetic and logic; each sets F.
  void alu(int op, uint8_t v);
  uint8_t add8(uint8_t a, uint8_t b, int carry);
  uint8_t sub8(uint8_t a, uint8_t b, int carry);
  uint8_t inc8(uint8_t v);
  uint8_t dec8(uint8_t v);
  uint16_t add16(uint16_t a, uint16_t b);
  uint16_t adc16(uint16_t a, uint16_t b);
  uint16_t sbc16(uint16_t a, uint16_t b);
  uint8_t rot(int op, uint8_t v);
  void daa();

private:
  // Cycles when the instruction now running began, its prefixes included.
  uint64_t stepStart = 0;
  uint8_t rSteps = 0;
  // Run goes on while Cycles is below this; HALT and EI end the run by clearing it.
  uint64_t runUntil = 0;

  // The device pages of a paged bus, out of line so that the memory accesses
  // around them stay small, and given the clock as values rather than the record, so
  // that Run's working copy of the registers never has its address taken. Member
  // templates, so that an explicit instantiation for a bus without pages leaves them
  // out (clang 14 instantiates a member with an unmet requires-clause there).
#if defined(__GNUC__)
#define ZANDIK_Z80_OUT_OF_LINE [[gnu::noinline]]
#else
#define ZANDIK_Z80_OUT_OF_LINE
#endif
  template <class B = BusT>
    requires PagedBus<B>
  ZANDIK_Z80_OUT_OF_LINE static uint8_t readDevice(B* bus, uint64_t cycles, uint64_t start, uint16_t a) {
    bus->SetTime(cycles, start);
    return bus->ReadDevice(a);
  }
  template <class B = BusT>
    requires PagedBus<B>
  ZANDIK_Z80_OUT_OF_LINE static void writeDevice(B* bus, uint64_t cycles, uint64_t start, uint16_t a,
                                                 uint8_t v) {
    bus->SetTime(cycles, start);
    bus->WriteDevice(a, v);
  }
  template <class B = BusT>
    requires PagedBus<B>
  uint8_t rdDevice(uint16_t a) {
    return readDevice(Bus, Cycles, stepStart, a);
  }
  template <class B = BusT>
    requires PagedBus<B>
  void wrDevice(uint16_t a, uint8_t v) {
    writeDevice(Bus, Cycles, stepStart, a, v);
  }
  template <class B = BusT>
    requires PagedBus<B>
  uint16_t fetch16Slow() {
    uint8_t lo = fetch2();
    return uint16_t(fetch2() << 8 | lo);
  }
#undef ZANDIK_Z80_OUT_OF_LINE

  // Compile-time forms of the selectors above: the decoders are instantiated
  // per opcode so that field decoding and index substitution cost nothing.
  template <int r, int idx> uint8_t get() const;
  template <int r, int idx> void set(uint8_t v);
  template <int p, int idx> uint16_t pair() const;
  template <int p, int idx> void setPair(uint16_t v);
  template <int p> uint16_t pair2() const;
  template <int p> void setPair2(uint16_t v);
  template <int c> bool test() const;
  template <int idx> uint16_t addr();
  template <int op> void aluOp(uint8_t v);
  template <int op> uint8_t rotOp(uint8_t v);

  template <int idx> void dispatch(uint8_t op);
  template <int idx, int op> void opcode();
  // One function per opcode, called through a table: each pays only for the
  // registers it uses itself.
  template <int idx, int op> static void run(Core& c) { c.template opcode<idx, op>(); }
  void prefixed(uint8_t op);
  // The CB, DD CB / FD CB and ED pages as switches over one template per opcode.
  template <int op> void cbOpcode();
  void cbIndexed(uint16_t a);
  template <int op> void cbIndexedOpcode(uint16_t a);
  template <int op> void edOpcode();
};

}  // namespace zandik::z80

#include "z80/cpu_impl.h"

namespace zandik::z80 {

using CPU = Core<Bus>;
extern template class Core<Bus>;

}  // namespace zandik::z80
