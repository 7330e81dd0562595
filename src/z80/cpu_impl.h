// Z80 instruction implementation; included by cpu.h only.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zandik::z80 {

// ---------------------------------------------------------------------------
// Owner operations

template <class BusT>
void Core<BusT>::Reset() {
  // The bus pointer is saved because the whole record is reset to a value-initialized Core, which
  // would otherwise drop the bus link; it is put back before the register values that differ from
  // that default are set.
  BusT* bus = Bus;
  *this = Core();
  Bus = bus;
  SP = 0xFFFF;
  A = 0xFF;
  F = 0xFF;
}

template <class BusT>
int Core<BusT>::Step() {
  // The count is taken before any work so the return value covers the whole instruction, including
  // every prefix byte, index displacement and block-instruction repeat that the handlers add to
  // Cycles.
  const uint64_t start = Cycles;
  // Clearing the flag here means IRQ refuses an interrupt only between EI and the end of the
  // instruction after it: EI sets the flag during its own step, and the next step clears it again.
  eiPending = false;
  // A halted core executes nothing; each step costs 4 cycles and one R step, and PC stays on the
  // HALT opcode until NMI or IRQ moves it past.
  if (Halted) [[unlikely]] {
    // Bit 7 of R is kept and only the low seven bits count, wrapping within them: R = 0x7F gives
    // 0x00 and R = 0xFF gives 0x80.
    R = uint8_t((R & 0x80) | ((R + 1) & 0x7F));
    Cycles += 4;
    return 4;
  }
  // The instruction's start time is recorded before the opcode fetch, so everything the
  // instruction does can be timed from it.
  stepStart = Cycles;
  // Every instruction enters through the unprefixed page; the DD, FD, CB and ED opcodes on that
  // page lead on to the other pages.
  dispatch<0>(fetch());
  foldR();
  return int(Cycles - start);
}

// An opcode page as a 16 x 16 grid: X(high digit, low digit) for each opcode, rows
// 0x00 to 0xF0, except P(D, D) and P(F, D) at the index prefixes 0xDD and 0xFD.
#define ZANDIK_Z80_ROW(X, h)                                                                       \
  X(h, 0) X(h, 1) X(h, 2) X(h, 3) X(h, 4) X(h, 5) X(h, 6) X(h, 7) X(h, 8) X(h, 9) X(h, A) X(h, B) \
  X(h, C) X(h, D) X(h, E) X(h, F)
// Same as a plain row except that the cell in column D goes to P, which is how the DD and FD cells
// reach the prefix labels.
#define ZANDIK_Z80_ROWP(X, P, h)                                                                   \
  X(h, 0) X(h, 1) X(h, 2) X(h, 3) X(h, 4) X(h, 5) X(h, 6) X(h, 7) X(h, 8) X(h, 9) X(h, A) X(h, B) \
  X(h, C) P(h, D) X(h, E) X(h, F)
// Rows D and F use the prefix-aware row, so exactly two cells of the 256, at 0xDD and 0xFD, expand
// through P and the rest through X.
#define ZANDIK_Z80_GRID(X, P)                                                                       \
  ZANDIK_Z80_ROW(X, 0) ZANDIK_Z80_ROW(X, 1) ZANDIK_Z80_ROW(X, 2) ZANDIK_Z80_ROW(X, 3)              \
  ZANDIK_Z80_ROW(X, 4) ZANDIK_Z80_ROW(X, 5) ZANDIK_Z80_ROW(X, 6) ZANDIK_Z80_ROW(X, 7)              \
  ZANDIK_Z80_ROW(X, 8) ZANDIK_Z80_ROW(X, 9) ZANDIK_Z80_ROW(X, A) ZANDIK_Z80_ROW(X, B)              \
  ZANDIK_Z80_ROW(X, C) ZANDIK_Z80_ROWP(X, P, D) ZANDIK_Z80_ROW(X, E) ZANDIK_Z80_ROWP(X, P, F)

// With GCC and clang, Run is threaded: each opcode's body ends in its own check
// of the target and its own jump to the next opcode's body, through a table of
// label addresses (a GNU extension, hence the pragmas). Other compilers, a build
// with ZANDIK_Z80_PORTABLE_DISPATCH, and the sanitizer builds (whose instrumentation
// of one function with some 800 labels and as many jumps takes the compiler tens of
// minutes) loop over the table of functions.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZANDIK_Z80_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers only through __has_feature, so both spellings are checked before
// threaded dispatch is chosen.
#define ZANDIK_Z80_SANITIZED 1
#endif
#endif
#if defined(__GNUC__) && !defined(ZANDIK_Z80_PORTABLE_DISPATCH) && !defined(ZANDIK_Z80_SANITIZED)
// Set only with a GNU-compatible compiler, portable dispatch not requested and no sanitizer
// detected; the diagnostic push here is matched by the pop after Run.
#define ZANDIK_Z80_THREADED 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-label-as-value"
#endif
#else
// Selects the do-while loop over the function table in Run.
#define ZANDIK_Z80_THREADED 0
#endif

// Run works on a copy of the record in a local variable whose address is never
// taken, so that the compiler can keep the registers, PC and Cycles in host
// registers across the whole run (nothing the bus writes can alias them), and
// writes it back at the end. The bus learns the clock through SetTime before every
// device or port access, as before.
template <class BusT>
template <class B>
int64_t Core<BusT>::Run(uint64_t until) {
  // The template parameter exists only so Run is instantiated on use; any bus type other than the
  // core's own is rejected at compile time.
  static_assert(std::is_same_v<B, BusT>, "Run takes the processor's own bus type");
  // Nothing is executed and zero is returned when the target is already reached or the core is
  // halted; a halted core advances through IdleUntil.
  if (Cycles >= until || Halted) return 0;
  // All work happens on this copy; the original is overwritten only once the run ends, so the
  // record stays as it was until then.
  Core c = *this;
  // Only the instruction right after EI sees eiPending, and EI ends the run.
  c.eiPending = false;
  // Kept in the copy so handlers can end the run early: HALT and EI set runUntil to zero, which
  // makes the next end-of-instruction check stop.
  c.runUntil = until;
  // Counts instructions; a run of DD and FD prefixes cut short at maxPrefixRun counts as one.
  int64_t n = 0;
#if ZANDIK_Z80_THREADED
  // Three pages of labels: unprefixed, after DD (IX) and after FD (IY). The index
  // prefixes lead to the prefix run below on every page.
#define ZANDIK_Z80_LABEL(h, l) &&op##h##l,
// Opcode h l on the DD page jumps to label ix h l, which runs the handler with index selector 1.
#define ZANDIK_Z80_IX_LABEL(h, l) &&ix##h##l,
// The FD page works the same way with index selector 2.
#define ZANDIK_Z80_IY_LABEL(h, l) &&iy##h##l,
// Used for the 0xDD and 0xFD cells on all three pages, so a prefix met after another prefix also
// goes through the prefix code.
#define ZANDIK_Z80_PREFIX_LABEL(h, l) &&prefix##h##l,
  // These tables are static, so each bus type has one set that every Run call on that type shares.
  static void* const labels[256] = {ZANDIK_Z80_GRID(ZANDIK_Z80_LABEL, ZANDIK_Z80_PREFIX_LABEL)};
  static void* const ixLabels[256] = {ZANDIK_Z80_GRID(ZANDIK_Z80_IX_LABEL, ZANDIK_Z80_PREFIX_LABEL)};
  static void* const iyLabels[256] = {ZANDIK_Z80_GRID(ZANDIK_Z80_IY_LABEL, ZANDIK_Z80_PREFIX_LABEL)};
#undef ZANDIK_Z80_LABEL
#undef ZANDIK_Z80_IX_LABEL
#undef ZANDIK_Z80_IY_LABEL
#undef ZANDIK_Z80_PREFIX_LABEL
  // Holds the prefix byte just read, so the loop at prefixMore can choose between the IX and IY
  // page.
  uint8_t op;
  // The number of consecutive DD or FD bytes read in the current step.
  int prefixRun;
  // Only a paged bus is told when the instruction began.
#define ZANDIK_Z80_NEXT                                   \
  if constexpr (PagedBus<BusT>) c.stepStart = c.Cycles; \
  goto* labels[c.fetch()];
// Every handler body ends here: the instruction is counted, and the run stops once Cycles reaches
// runUntil; otherwise the next opcode is fetched and the code jumps straight to its body.
#define ZANDIK_Z80_END                   \
  ++n;                                   \
  if (c.Cycles >= c.runUntil) goto done; \
  ZANDIK_Z80_NEXT
// One body per unprefixed opcode: label op h l runs opcode with index selector 0 and the opcode
// value 0x h l.
#define ZANDIK_Z80_BODY(h, l)                 \
  op##h##l : c.template opcode<0, 0x##h##l>(); \
  ZANDIK_Z80_END
// Runs opcode with index selector 1, so the HL forms of the instruction use IX.
#define ZANDIK_Z80_IX_BODY(h, l)              \
  ix##h##l : c.template opcode<1, 0x##h##l>(); \
  ZANDIK_Z80_END
// Runs opcode with index selector 2, so the HL forms of the instruction use IY.
#define ZANDIK_Z80_IY_BODY(h, l)              \
  iy##h##l : c.template opcode<2, 0x##h##l>(); \
  ZANDIK_Z80_END
// Expands to nothing, so the grids below emit no body for the 0xDD and 0xFD cells; those labels
// are written out by hand after the grids.
#define ZANDIK_Z80_NONE(h, l)
  // The first instruction is fetched and dispatched before any body; control reaches the done
  // label only through an end-of-instruction check.
  ZANDIK_Z80_NEXT
  ZANDIK_Z80_GRID(ZANDIK_Z80_BODY, ZANDIK_Z80_NONE)
  ZANDIK_Z80_GRID(ZANDIK_Z80_IX_BODY, ZANDIK_Z80_NONE)
  ZANDIK_Z80_GRID(ZANDIK_Z80_IY_BODY, ZANDIK_Z80_NONE)
  // Each DD or FD costs 4 cycles and one R step; only the last one of a run decides
  // which index register the instruction uses. A run longer than maxPrefixRun ends
  // the step at the next prefix, which is left for the next step.
prefixDD:
  // The unprefixed page enters here on DD and FD; the IX and IY pages also point their prefix
  // cells at these labels.
  op = 0xDD;
  goto prefix;
prefixFD:
  op = 0xFD;
// The prefix run starts at one with each new entry; a prefix found inside the loop adds to it
// instead of restarting it.
prefix:
  prefixRun = 1;
prefixMore:
  c.Cycles += 4;
  // op still holds the previous prefix, so DD followed by a non-prefix byte picks the IX page and
  // FD picks the IY page; if another prefix follows, op becomes that prefix and the next pass
  // decides again.
  if (op == 0xDD) {
    op = c.fetch();
    if (op != 0xDD && op != 0xFD) goto* ixLabels[op];
  } else {
    op = c.fetch();
    if (op != 0xDD && op != 0xFD) goto* iyLabels[op];
  }
  // Once the run reaches the cap, PC and the R count are stepped back so the prefix just read is
  // fetched again in the next step. The run so far counts as one instruction and may end the run
  // on its cycles.
  if (prefixRun == maxPrefixRun) [[unlikely]] {
    --c.PC;
    --c.rSteps;
    ZANDIK_Z80_END
  }
  ++prefixRun;
  goto prefixMore;
#undef ZANDIK_Z80_NONE
#undef ZANDIK_Z80_IY_BODY
#undef ZANDIK_Z80_IX_BODY
#undef ZANDIK_Z80_BODY
#undef ZANDIK_Z80_END
#undef ZANDIK_Z80_NEXT
// Both paths meet at the fold of R and the write-back, so the record only changes here.
done:
#else
  // The loop body runs at least once, which the early return above allows because Cycles is below
  // until.
  do {
    // Only a paged bus is told when the instruction began.
    if constexpr (PagedBus<BusT>) c.stepStart = c.Cycles;
    // In this build DD and FD go through opcode to prefixed, which handles the prefix run with the
    // same cap as the threaded path.
    c.template dispatch<0>(c.fetch());
    ++n;
  } while (c.Cycles < c.runUntil);
#endif
  // R is settled from the steps counted during the run before the copy replaces the record.
  c.foldR();
  *this = c;
  return n;
}

#if ZANDIK_Z80_THREADED
#pragma GCC diagnostic pop
#endif

template <class BusT>
uint64_t Core<BusT>::IdleUntil(uint64_t until) {
  // Only a halted core idles; otherwise zero is returned and nothing changes.
  if (!Halted || Cycles >= until) return 0;
  // Rounds up to whole 4-cycle steps so Cycles reaches at least until: Cycles 100 and until 110
  // give (10 + 3) / 4 = 3 steps, 12 cycles, ending at 112.
  const uint64_t steps = (until - Cycles + 3) / 4;
  eiPending = false;
  // Adds all the idle R steps at once in the low seven bits, with bit 7 kept, matching what as
  // many calls to Step would do.
  R = uint8_t((R & 0x80) | ((R + steps) & 0x7F));
  Cycles += 4 * steps;
  return 4 * steps;
}

// Accepted whatever IFF1 holds: IFF1 is copied to IFF2 and cleared, PC is pushed and execution
// continues at 0x0066, costing 11 cycles.
template <class BusT>
void Core<BusT>::NMI() {
  stepStart = Cycles;
  if (Halted) {
    Halted = false;
    // A halted core has PC on the HALT opcode, so it is moved past it before being pushed; the
    // return from the handler then resumes after HALT.
    ++PC;
  }
  IFF2 = IFF1;
  IFF1 = false;
  push(PC);
  PC = 0x0066;
  Cycles += 11;
}

template <class BusT>
bool Core<BusT>::IRQ(uint8_t data) {
  // Refused, with no state changed, while interrupts are disabled or during the instruction right
  // after EI; the caller sees false and may retry later.
  if (!IFF1 || eiPending) return false;
  stepStart = Cycles;
  if (Halted) {
    Halted = false;
    ++PC;
  }
  // Both flip-flops are cleared, so no further maskable interrupt is taken until the handler
  // enables them again.
  IFF1 = IFF2 = false;
  push(PC);
  if (IM == 2) {
    PC = rd16(uint16_t(I << 8 | data));
    Cycles += 19;
  } else {
    // Mode 0 would execute the data byte; the devices on this board offer RST 38h.
    PC = 0x0038;
    Cycles += 13;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Register selection

template <class BusT>
uint8_t Core<BusT>::getr(int r, int idx) const {
  // r follows the opcode's 3-bit register field; 6 names the memory operand and has no case, so it
  // ends the process.
  switch (r) {
    case 0: return B;
    case 1: return C;
    case 2: return D;
    case 3: return E;
    // With an index selector, 4 and 5 name the high and low byte of IX (1) or IY (2) instead of H
    // and L.
    case 4: return idx == 0 ? H : uint8_t((idx == 1 ? IX : IY) >> 8);
    case 5: return idx == 0 ? L : uint8_t(idx == 1 ? IX : IY);
    case 7: return A;
  }
  std::fputs("getr\n", stderr);
  std::abort();
}

template <class BusT>
void Core<BusT>::setr(int r, int idx, uint8_t v) {
  // Same encoding as getr; writing an index half keeps the other byte of IX or IY.
  switch (r) {
    case 0: B = v; return;
    case 1: C = v; return;
    case 2: D = v; return;
    case 3: E = v; return;
    case 4:
      if (idx == 0) H = v;
      else if (idx == 1) IX = uint16_t((IX & 0x00FF) | v << 8);
      else IY = uint16_t((IY & 0x00FF) | v << 8);
      return;
    case 5:
      if (idx == 0) L = v;
      else if (idx == 1) IX = uint16_t((IX & 0xFF00) | v);
      else IY = uint16_t((IY & 0xFF00) | v);
      return;
    case 7: A = v; return;
  }
  std::fputs("setr\n", stderr);
  std::abort();
}

template <class BusT>
void Core<BusT>::sethlx(int idx, uint16_t v) {
  if (idx == 0) setHL(v);
  else if (idx == 1) IX = v;
  else IY = v;
}

template <class BusT>
uint16_t Core<BusT>::rp(int p, int idx) const {
  switch (p) {
    case 0: return BC();
    case 1: return DE();
    case 2: return hlx(idx);
    default: return SP;
  }
}

template <class BusT>
void Core<BusT>::setrp(int p, int idx, uint16_t v) {
  switch (p) {
    case 0: setBC(v); break;
    case 1: setDE(v); break;
    case 2: sethlx(idx, v); break;
    default: SP = v; break;
  }
}

template <class BusT>
bool Core<BusT>::cond(int c) const {
  switch (c) {
    case 0: return !(F & FlagZ);
    case 1: return F & FlagZ;
    case 2: return !(F & FlagC);
    case 3: return F & FlagC;
    case 4: return !(F & FlagPV);
    case 5: return F & FlagPV;
    case 6: return !(F & FlagS);
    default: return F & FlagS;
  }
}

template <class BusT>
uint16_t Core<BusT>::disp(int idx) {
  switch (idx) {
    case 1: return addr<1>();
    case 2: return addr<2>();
    default: return addr<0>();
  }
}

template <class BusT>
template <int r, int idx>
uint8_t Core<BusT>::get() const {
  // The memory operand needs an address and a bus read, so asking for it as a register is rejected
  // at compile time; any value other than 0 to 5 reads A.
  static_assert(r != 6, "getr: the memory operand is not a register");
  if constexpr (r == 0) return B;
  else if constexpr (r == 1) return C;
  else if constexpr (r == 2) return D;
  else if constexpr (r == 3) return E;
  else if constexpr (r == 4) return idx == 0 ? H : uint8_t((idx == 1 ? IX : IY) >> 8);
  else if constexpr (r == 5) return idx == 0 ? L : uint8_t(idx == 1 ? IX : IY);
  else return A;
}

template <class BusT>
template <int r, int idx>
void Core<BusT>::set(uint8_t v) {
  // Compile-time counterpart of setr; index halves keep the other byte of IX or IY.
  static_assert(r != 6, "setr: the memory operand is not a register");
  if constexpr (r == 0) B = v;
  else if constexpr (r == 1) C = v;
  else if constexpr (r == 2) D = v;
  else if constexpr (r == 3) E = v;
  else if constexpr (r == 4) {
    if constexpr (idx == 0) H = v;
    else if constexpr (idx == 1) IX = uint16_t((IX & 0x00FF) | v << 8);
    else IY = uint16_t((IY & 0x00FF) | v << 8);
  } else if constexpr (r == 5) {
    if constexpr (idx == 0) L = v;
    else if constexpr (idx == 1) IX = uint16_t((IX & 0xFF00) | v);
    else IY = uint16_t((IY & 0xFF00) | v);
  } else A = v;
}

template <class BusT>
template <int p, int idx>
uint16_t Core<BusT>::pair() const {
  // Pair 2 follows idx, so one template serves HL, IX and IY.
  if constexpr (p == 0) return BC();
  else if constexpr (p == 1) return DE();
  else if constexpr (p == 2) return idx == 0 ? HL() : idx == 1 ? IX : IY;
  else return SP;
}

template <class BusT>
template <int p, int idx>
void Core<BusT>::setPair(uint16_t v) {
  if constexpr (p == 0) setBC(v);
  else if constexpr (p == 1) setDE(v);
  else if constexpr (p == 2) {
    if constexpr (idx == 0) setHL(v);
    else if constexpr (idx == 1) IX = v;
    else IY = v;
  } else SP = v;
}

// PUSH and POP name AF where the other pair instructions name SP.
template <class BusT>
template <int p>
uint16_t Core<BusT>::pair2() const {
  // Pairs 0 to 2 never use an index register here; the index form of PUSH and POP goes through
  // pair with idx.
  if constexpr (p == 3) return AF();
  else return pair<p, 0>();
}

template <class BusT>
template <int p>
void Core<BusT>::setPair2(uint16_t v) {
  if constexpr (p == 3) setAF(v);
  else setPair<p, 0>(v);
}

template <class BusT>
template <int c>
bool Core<BusT>::test() const {
  // Two conditions share each flag and odd values test for it set: c = 5 gives the PV mask and
  // returns true when PV is set.
  constexpr uint8_t mask = c < 2 ? FlagZ : c < 4 ? FlagC : c < 6 ? FlagPV : FlagS;
  if constexpr (c & 1) return F & mask;
  else return !(F & mask);
}

template <class BusT>
template <int idx>
uint16_t Core<BusT>::addr() {
  // The unindexed form reads no displacement and adds no cycles; the indexed form pays 5 cycles
  // for forming the address.
  if constexpr (idx == 0) {
    return HL();
  } else {
    // The displacement is signed and the sum wraps at 16 bits: IX = 0x1000 with the byte 0xFE
    // gives 0x0FFE.
    int8_t d = int8_t(fetch2());
    Cycles += 5;
    return uint16_t((idx == 1 ? IX : IY) + d);
  }
}

// ---------------------------------------------------------------------------
// Arithmetic and logic

template <class BusT>
uint8_t Core<BusT>::add8(uint8_t a, uint8_t b, int carry) {
  // Adding in unsigned width keeps the carry out in bit 8: 0xFF + 0x01 gives 0x100.
  unsigned r = unsigned(a) + b + unsigned(carry);
  // Bit 4 of a ^ b ^ r is the carry into bit 4; overflow holds when the operands agree in sign and
  // the result does not, moved from bit 7 to bit 2, and r >> 8 lands in bit 0. 0x7F + 0x01 = 0x80
  // sets the overflow bit and leaves bit 0 clear.
  F = uint8_t((szpFlags[r & 0xFF] & 0xE8) | ((a ^ b ^ r) & FlagH) |
              (((a ^ ~b) & (a ^ r) & 0x80) >> 5) | (r >> 8));
  return uint8_t(r);
}

template <class BusT>
uint8_t Core<BusT>::sub8(uint8_t a, uint8_t b, int carry) {
  // A borrow wraps the unsigned result, setting every bit above bit 7: 0x00 - 0x01 gives
  // 0xFFFFFFFF, so bit 8 holds the borrow and the low byte is 0xFF.
  unsigned r = unsigned(a) - b - unsigned(carry);
  F = uint8_t((szpFlags[r & 0xFF] & 0xE8) | ((a ^ b ^ r) & FlagH) |
              (((a ^ b) & (a ^ r) & 0x80) >> 5) | FlagN | ((r >> 8) & 1));
  return uint8_t(r);
}

template <class BusT>
uint8_t Core<BusT>::inc8(uint8_t v) {
  uint8_t r = uint8_t(v + 1);
  // INC and DEC leave the carry as it was; every other flag comes from the table entry for the
  // result.
  F = uint8_t((F & FlagC) | incFlags[r]);
  return r;
}

template <class BusT>
uint8_t Core<BusT>::dec8(uint8_t v) {
  uint8_t r = uint8_t(v - 1);
  F = uint8_t((F & FlagC) | decFlags[r]);
  return r;
}

template <class BusT>
uint16_t Core<BusT>::add16(uint16_t a, uint16_t b) {
  unsigned r = unsigned(a) + b;
  // S, Z and PV stay as they were; bits 5 and 3 and the half carry come from the high byte, the
  // half carry being the carry into bit 12 shifted down to bit 4, and bit 16 is the carry.
  F = uint8_t((F & (FlagS | FlagZ | FlagPV)) | ((r >> 8) & (FlagY | FlagX)) |
              (((a ^ b ^ r) >> 8) & FlagH) | (r >> 16));
  return uint16_t(r);
}

template <class BusT>
uint16_t Core<BusT>::adc16(uint16_t a, uint16_t b) {
  unsigned r = unsigned(a) + b + (F & FlagC);
  // Unlike add16, every flag is recomputed; zero is tested on the 16-bit result, and overflow of
  // bit 15 is shifted to bit 2.
  F = uint8_t(((r >> 8) & (FlagS | FlagY | FlagX)) | ((r & 0xFFFF) == 0 ? FlagZ : 0) |
              (((a ^ b ^ r) >> 8) & FlagH) | (((a ^ ~b) & (a ^ r) & 0x8000) >> 13) | (r >> 16));
  return uint16_t(r);
}

template <class BusT>
uint16_t Core<BusT>::sbc16(uint16_t a, uint16_t b) {
  // The same carry-in is subtracted as ADC adds; a borrow out of bit 15 shows as bit 16 of the
  // wrapped result, which becomes the carry.
  unsigned r = unsigned(a) - b - (F & FlagC);
  F = uint8_t(((r >> 8) & (FlagS | FlagY | FlagX)) | ((r & 0xFFFF) == 0 ? FlagZ : 0) |
              (((a ^ b ^ r) >> 8) & FlagH) | (((a ^ b) & (a ^ r) & 0x8000) >> 13) | FlagN |
              ((r >> 16) & 1));
  return uint16_t(r);
}

template <class BusT>
template <int op>
void Core<BusT>::aluOp(uint8_t v) {
  // op follows the 3-bit ALU field: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP; the
  // carry-in forms pass the current carry bit.
  if constexpr (op == 0) A = add8(A, v, 0);
  else if constexpr (op == 1) A = add8(A, v, F & FlagC);
  else if constexpr (op == 2) A = sub8(A, v, 0);
  else if constexpr (op == 3) A = sub8(A, v, F & FlagC);
  else if constexpr (op == 4) {
    A &= v;
    // Every flag is replaced: AND sets H and takes the rest from the result's table entry, while
    // XOR and OR take the entry alone.
    F = szpFlags[A] | FlagH;
  } else if constexpr (op == 5) {
    A ^= v;
    F = szpFlags[A];
  } else if constexpr (op == 6) {
    A |= v;
    F = szpFlags[A];
  } else {
    // CP shows bits 5 and 3 of the operand, not of the difference.
    const unsigned a = A, r = a - v;
    F = uint8_t((szpFlags[r & 0xFF] & (FlagS | FlagZ)) | (v & (FlagY | FlagX)) | ((a ^ v ^ r) & FlagH) |
                (((a ^ v) & (a ^ r) & 0x80) >> 5) | FlagN | ((r >> 8) & 1));
  }
}

template <class BusT>
void Core<BusT>::alu(int op, uint8_t v) {
  // Only the low three bits of op choose the operation.
  switch (op & 7) {
    case 0: aluOp<0>(v); break;
    case 1: aluOp<1>(v); break;
    case 2: aluOp<2>(v); break;
    case 3: aluOp<3>(v); break;
    case 4: aluOp<4>(v); break;
    case 5: aluOp<5>(v); break;
    case 6: aluOp<6>(v); break;
    default: aluOp<7>(v); break;
  }
}

template <class BusT>
template <int op>
uint8_t Core<BusT>::rotOp(uint8_t v) {
  uint8_t r, c;
  // op follows the CB rotate field: RLC, RRC, RL, RR, SLA, SRA, SLL (shift in a one) and SRL; c is
  // the bit shifted out.
  if constexpr (op == 0) { r = uint8_t(v << 1 | v >> 7); c = v >> 7; }
  else if constexpr (op == 1) { r = uint8_t(v >> 1 | v << 7); c = v & 1; }
  else if constexpr (op == 2) { r = uint8_t(v << 1 | (F & FlagC)); c = v >> 7; }
  else if constexpr (op == 3) { r = uint8_t(v >> 1 | (F & FlagC) << 7); c = v & 1; }
  else if constexpr (op == 4) { r = uint8_t(v << 1); c = v >> 7; }
  else if constexpr (op == 5) { r = uint8_t((v >> 1) | (v & 0x80)); c = v & 1; }
  else if constexpr (op == 6) { r = uint8_t(v << 1 | 1); c = v >> 7; }
  else { r = uint8_t(v >> 1); c = v & 1; }
  // The previous F is dropped except through the carry-in used by RL and RR; the result's table
  // entry plus the bit shifted out form the whole of F.
  F = uint8_t(szpFlags[r] | c);
  return r;
}

template <class BusT>
uint8_t Core<BusT>::rot(int op, uint8_t v) {
  // Only the low three bits of op choose the operation.
  switch (op & 7) {
    case 0: return rotOp<0>(v);
    case 1: return rotOp<1>(v);
    case 2: return rotOp<2>(v);
    case 3: return rotOp<3>(v);
    case 4: return rotOp<4>(v);
    case 5: return rotOp<5>(v);
    case 6: return rotOp<6>(v);
    default: return rotOp<7>(v);
  }
}

template <class BusT>
void Core<BusT>::daa() {
  const uint8_t a = A, lo = a & 0x0F;
  uint8_t corr = 0, carry = 0, half;
  // A digit above 9 or a pending half carry needs 6 added to or taken from the low digit; A above
  // 0x99 or a pending carry needs 0x60 and sets the carry.
  if ((F & FlagH) || lo > 9) corr = 0x06;
  if ((F & FlagC) || a > 0x99) {
    corr |= 0x60;
    carry = FlagC;
  }
  // The adjustment follows the previous operation: after a subtraction it is subtracted. After
  // adding 0x45 and 0x55, A = 0x9A with N, H and C clear: corr becomes 0x66 and A becomes 0x00
  // with carry and half carry set.
  if (F & FlagN) {
    half = ((F & FlagH) && lo < 6) ? FlagH : 0;
    A = uint8_t(a - corr);
  } else {
    half = lo > 9 ? FlagH : 0;
    A = uint8_t(a + corr);
  }
  F = uint8_t(szpFlags[A] | half | (F & FlagN) | carry);
}

// ---------------------------------------------------------------------------
// Unprefixed and DD/FD-prefixed opcodes

template <class BusT>
void Core<BusT>::exec(uint8_t op, int idx) {
  // Turns a runtime index selector into the compile-time page; any value other than 1 and 2 uses
  // the unprefixed page.
  switch (idx) {
    case 1: dispatch<1>(op); break;
    case 2: dispatch<2>(op); break;
    default: dispatch<0>(op); break;
  }
}

// Each DD or FD costs 4 cycles and one R step; only the last one of a run
// decides which index register the instruction uses.
template <class BusT>
void Core<BusT>::prefixed(uint8_t op) {
  // n counts the prefixes read in this call, starting with the one that brought control here.
  for (int n = 1;; ++n) {
    Cycles += 4;
    // The page is chosen by the prefix read last, so DD FD 21 loads IY.
    const bool ix = op == 0xDD;
    op = fetch();
    // The first byte that is not a prefix is the opcode, executed with the index register of the
    // prefix before it.
    if (op != 0xDD && op != 0xFD) {
      if (ix) dispatch<1>(op);
      else dispatch<2>(op);
      return;
    }
    if (n == maxPrefixRun) [[unlikely]] {
      // Leave this prefix for the next step.
      --PC;
      // Stepping back PC and the R count means the next step fetches this prefix again and counts
      // its R step then.
      --rSteps;
      return;
    }
  }
}

// The 256 cases of a page, each naming the page's template for its opcode
// through ZANDIK_Z80_C1.
#define ZANDIK_Z80_C4(n) ZANDIK_Z80_C1(n) ZANDIK_Z80_C1(n + 1) ZANDIK_Z80_C1(n + 2) ZANDIK_Z80_C1(n + 3)
// The nested macros expand to 256 consecutive values, so each switch below has one case per
// opcode.
#define ZANDIK_Z80_C16(n) ZANDIK_Z80_C4(n) ZANDIK_Z80_C4(n + 4) ZANDIK_Z80_C4(n + 8) ZANDIK_Z80_C4(n + 12)
#define ZANDIK_Z80_C64(n) \
  ZANDIK_Z80_C16(n) ZANDIK_Z80_C16(n + 16) ZANDIK_Z80_C16(n + 32) ZANDIK_Z80_C16(n + 48)
// Each page that uses this redefines ZANDIK_Z80_C1 just before its switch and undefines it after.
#define ZANDIK_Z80_PAGE ZANDIK_Z80_C64(0x00) ZANDIK_Z80_C64(0x40) ZANDIK_Z80_C64(0x80) ZANDIK_Z80_C64(0xC0)

// Each entry points at run for one opcode value, instantiated for the page's index selector.
#define ZANDIK_Z80_T1(n) &Core::template run<idx, (n)>,
#define ZANDIK_Z80_T4(n) ZANDIK_Z80_T1(n) ZANDIK_Z80_T1(n + 1) ZANDIK_Z80_T1(n + 2) ZANDIK_Z80_T1(n + 3)
#define ZANDIK_Z80_T16(n) ZANDIK_Z80_T4(n) ZANDIK_Z80_T4(n + 4) ZANDIK_Z80_T4(n + 8) ZANDIK_Z80_T4(n + 12)
#define ZANDIK_Z80_T64(n) \
  ZANDIK_Z80_T16(n) ZANDIK_Z80_T16(n + 16) ZANDIK_Z80_T16(n + 32) ZANDIK_Z80_T16(n + 48)

template <class BusT>
template <int idx>
inline void Core<BusT>::dispatch(uint8_t op) {
  // Built once per page and bus type; indexing by the byte selects the handler directly.
  static constexpr void (*table[256])(Core&) = {
      ZANDIK_Z80_T64(0x00) ZANDIK_Z80_T64(0x40) ZANDIK_Z80_T64(0x80) ZANDIK_Z80_T64(0xC0)};
  table[op](*this);
}

#undef ZANDIK_Z80_T1
#undef ZANDIK_Z80_T4
#undef ZANDIK_Z80_T16
#undef ZANDIK_Z80_T64

template <class BusT>
template <int idx, int op>
inline void Core<BusT>::opcode() {
  // The opcode splits into octal fields: 0x7E is 01 111 110, so x = 1, y = 7, z = 6, which is LD
  // A,(HL).
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;

  if constexpr (x == 1) {
    // HALT sits where LD (HL),(HL) would be, so it is tested before the load forms.
    if constexpr (op == 0x76) {
      Halted = true;
      // PC is moved back onto HALT so the core stays there until NMI or IRQ advances it.
      --PC;
      Cycles += 4;
      // Setting the target to zero makes the run's end check stop after this instruction, because
      // Cycles is never below zero.
      runUntil = 0;
    } else if constexpr (y == 6) {
      // With a memory operand H and L stay themselves.
      uint16_t a = addr<idx>();
      wr(a, get<z, 0>());
      Cycles += 7;
    } else if constexpr (z == 6) {
      // As with the store above, the register loaded is the plain one, so LD H,(IX+d) writes H.
      uint16_t a = addr<idx>();
      set<y, 0>(rd(a));
      Cycles += 7;
    } else {
      // Both operands follow the index selector: DD 44 is LD B,IXH.
      set<y, idx>(get<z, idx>());
      Cycles += 4;
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) {
      aluOp<y>(rd(addr<idx>()));
      Cycles += 7;
    } else {
      aluOp<y>(get<z, idx>());
      Cycles += 4;
    }
  } else if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 0) {
        Cycles += 4;
      } else if constexpr (y == 1) {
        uint8_t t = A; A = A_; A_ = t;
        t = F; F = F_; F_ = t;
        Cycles += 4;
      } else if constexpr (y == 2) {
        int8_t d = int8_t(fetch2());
        // B is decremented first and the jump taken while it is not zero: B = 1 falls through
        // after 8 cycles.
        if (--B != 0) {
          PC = uint16_t(PC + d);
          Cycles += 13;
        } else {
          Cycles += 8;
        }
      } else if constexpr (y == 3) {
        int8_t d = int8_t(fetch2());
        PC = uint16_t(PC + d);
        Cycles += 12;
      } else {
        int8_t d = int8_t(fetch2());
        // y runs from 4 to 7 here, so y - 4 selects NZ, Z, NC or C.
        if (test<y - 4>()) {
          PC = uint16_t(PC + d);
          Cycles += 12;
        } else {
          Cycles += 7;
        }
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {
        setPair<p, idx>(fetch16());
        Cycles += 10;
      } else {
        // Pair 2 on both sides follows idx, so DD 29 adds IX to itself.
        setPair<2, idx>(add16(pair<2, idx>(), pair<p, idx>()));
        Cycles += 11;
      }
    } else if constexpr (z == 2) {
      if constexpr (op == 0x02) { wr(BC(), A); Cycles += 7; }
      else if constexpr (op == 0x12) { wr(DE(), A); Cycles += 7; }
      else if constexpr (op == 0x22) { wr16(fetch16(), pair<2, idx>()); Cycles += 16; }
      else if constexpr (op == 0x32) { wr(fetch16(), A); Cycles += 13; }
      else if constexpr (op == 0x0A) { A = rd(BC()); Cycles += 7; }
      else if constexpr (op == 0x1A) { A = rd(DE()); Cycles += 7; }
      else if constexpr (op == 0x2A) { setPair<2, idx>(rd16(fetch16())); Cycles += 16; }
      else { A = rd(fetch16()); Cycles += 13; }
    } else if constexpr (z == 3) {
      // INC and DEC of a pair wrap at 16 bits and change no flags.
      setPair<p, idx>(uint16_t(pair<p, idx>() + (q == 0 ? 1 : -1)));
      Cycles += 6;
    } else if constexpr (z == 4 || z == 5) {
      if constexpr (y == 6) {
        uint16_t a = addr<idx>();
        uint8_t v = rd(a);
        // Memory INC and DEC read, modify and write at the same address, formed once, with a
        // single displacement fetch in the indexed form.
        wr(a, z == 4 ? inc8(v) : dec8(v));
        Cycles += 11;
      } else {
        set<y, idx>(z == 4 ? inc8(get<y, idx>()) : dec8(get<y, idx>()));
        Cycles += 4;
      }
    } else if constexpr (z == 6) {
      if constexpr (y == 6) {
        uint16_t a = addr<idx>();
        // In the indexed form addr reads the displacement first, so the immediate byte after it is
        // fetched second.
        wr(a, fetch2());
        Cycles += 10;
      } else {
        set<y, idx>(fetch2());
        Cycles += 7;
      }
    } else {
      if constexpr (y == 0) {
        A = uint8_t(A << 1 | A >> 7);
        // The accumulator rotates keep the masked bits of F, copy bits 5 and 3 from the new A and
        // put the bit shifted out in the carry.
        F = uint8_t((F & 0xC4) | (A & 0x28) | (A & 1));
      } else if constexpr (y == 1) {
        uint8_t c = A & 1;
        A = uint8_t(A >> 1 | A << 7);
        F = uint8_t((F & 0xC4) | (A & 0x28) | c);
      } else if constexpr (y == 2) {
        uint8_t c = A >> 7;
        A = uint8_t(A << 1 | (F & FlagC));
        F = uint8_t((F & 0xC4) | (A & 0x28) | c);
      } else if constexpr (y == 3) {
        uint8_t c = A & 1;
        A = uint8_t(A >> 1 | (F & FlagC) << 7);
        F = uint8_t((F & 0xC4) | (A & 0x28) | c);
      } else if constexpr (y == 4) {
        daa();
      } else if constexpr (y == 5) {
        A = uint8_t(~A);
        F = uint8_t((F & 0xC5) | (A & 0x28) | FlagH | FlagN);
      } else if constexpr (y == 6) {
        F = uint8_t((F & 0xC4) | (A & 0x28) | FlagC);
      } else {
        // CCF inverts the carry and moves the old carry into H.
        F = uint8_t((F & 0xC4) | (A & 0x28) | ((F & FlagC) ? FlagH : FlagC));
      }
      Cycles += 4;
    }
  } else {  // x == 3
    if constexpr (z == 0) {
      // The return address is popped only when the condition holds.
      if (test<y>()) {
        PC = pop();
        Cycles += 11;
      } else {
        Cycles += 5;
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {
        // Under a prefix POP HL becomes POP IX or POP IY; pair 3 becomes AF here instead of SP.
        if constexpr (p == 2) setPair<2, idx>(pop());
        else setPair2<p>(pop());
        Cycles += 10;
      } else if constexpr (p == 0) {
        PC = pop();
        Cycles += 10;
      } else if constexpr (p == 1) {
        uint8_t t;
        // EXX swaps BC, DE and HL with their shadows; IX and IY are not exchanged even under a
        // prefix.
        t = B; B = B_; B_ = t;
        t = C; C = C_; C_ = t;
        t = D; D = D_; D_ = t;
        t = E; E = E_; E_ = t;
        t = H; H = H_; H_ = t;
        t = L; L = L_; L_ = t;
        Cycles += 4;
      } else if constexpr (p == 2) {
        // Jumps to the value held in HL, IX or IY, not to memory at that address.
        PC = pair<2, idx>();
        Cycles += 4;
      } else {
        SP = pair<2, idx>();
        Cycles += 6;
      }
    } else if constexpr (z == 2) {
      // The address is fetched whether or not the jump is taken, so PC always passes it.
      uint16_t nn = fetch16();
      if (test<y>()) PC = nn;
      Cycles += 10;
    } else if constexpr (z == 3) {
      if constexpr (y == 0) {
        PC = fetch16();
        Cycles += 10;
      } else if constexpr (y == 1) {
        // Under a prefix the CB page takes its displacement before the opcode.
        execCB(idx);
      } else if constexpr (y == 2) {
        uint8_t n = fetch2();
        // The port address has A as high byte and the immediate byte as low byte.
        out(uint16_t(A << 8 | n), A);
        Cycles += 11;
      } else if constexpr (y == 3) {
        uint8_t n = fetch2();
        A = in(uint16_t(A << 8 | n));
        Cycles += 11;
      } else if constexpr (y == 4) {
        // The word on the stack and the pair named by idx change places.
        uint16_t v = rd16(SP);
        wr16(SP, pair<2, idx>());
        setPair<2, idx>(v);
        Cycles += 19;
      } else if constexpr (y == 5) {
        uint8_t t;
        // Swaps with H and L even under a prefix, since the plain registers are named here.
        t = D; D = H; H = t;
        t = E; E = L; L = t;
        Cycles += 4;
      } else if constexpr (y == 6) {
        IFF1 = IFF2 = false;
        Cycles += 4;
      } else {
        // IRQ checks eiPending, so no interrupt is taken until the next instruction has run;
        // ending the run lets the caller offer one at that point.
        IFF1 = IFF2 = eiPending = true;
        Cycles += 4;
        runUntil = 0;
      }
    } else if constexpr (z == 4) {
      uint16_t nn = fetch16();
      if (test<y>()) {
        push(PC);
        PC = nn;
        Cycles += 17;
      } else {
        Cycles += 10;
      }
    } else if constexpr (z == 5) {
      if constexpr (q == 0) {
        // Under a prefix PUSH HL pushes IX or IY; pair 3 pushes AF.
        if constexpr (p == 2) push(pair<2, idx>());
        else push(pair2<p>());
        Cycles += 11;
      } else if constexpr (p == 0) {
        uint16_t nn = fetch16();
        push(PC);
        PC = nn;
        Cycles += 17;
      } else if constexpr (p == 2) {
        execED();
      } else {
        // Reached for 0xDD and 0xFD, whose value tells prefixed which index register it starts
        // with.
        prefixed(uint8_t(op));
      }
    } else if constexpr (z == 6) {
      aluOp<y>(fetch2());
      Cycles += 7;
    } else {
      push(PC);
      // The restart address is y times 8: 0xFF has y = 7 and jumps to 0x38.
      PC = uint16_t(y * 8);
      Cycles += 11;
    }
  }
}

// ---------------------------------------------------------------------------
// CB page

template <class BusT>
void Core<BusT>::execCB(int idx) {
  if (idx == 0) {
    // Without a prefix the CB opcode is fetched like any opcode byte and counts an R step.
    const uint8_t op = fetch();
#define ZANDIK_Z80_C1(n) \
  case (n):              \
    cbOpcode<(n)>();     \
    return;
    switch (op) { ZANDIK_Z80_PAGE }
#undef ZANDIK_Z80_C1
  } else {
    // Under DD or FD the displacement comes before the CB opcode, so the address is formed before
    // the opcode is known.
    int8_t d = int8_t(fetch2());
    cbIndexed(uint16_t((idx == 1 ? IX : IY) + d));
  }
}

template <class BusT>
template <int op>
inline void Core<BusT>::cbOpcode() {
  // x selects rotate or shift (0), BIT (1), RES (2) or SET (3); y is the bit number or rotate kind
  // and z the operand.
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  constexpr uint8_t bit = uint8_t(1u << y);
  uint8_t v;
  if constexpr (z == 6) v = rd(HL());
  else v = get<z, 0>();

  if constexpr (x == 1) {
    // BIT sets Z and PV when the bit is clear, S only when testing bit 7 of a set bit, bits 5 and
    // 3 from the operand, H always, and keeps the carry.
    F = uint8_t((v & (FlagY | FlagX)) | (F & FlagC) | FlagH | ((v & bit) ? 0 : FlagZ | FlagPV) |
                (y == 7 ? (v & FlagS) : 0));
    Cycles += z == 6 ? 12 : 8;
  } else {
    uint8_t r;
    // RES and SET only clear or set one bit and change no flags; rotates and shifts set F through
    // rotOp.
    if constexpr (x == 0) r = rotOp<y>(v);
    else if constexpr (x == 2) r = uint8_t(v & ~bit);
    else r = uint8_t(v | bit);
    if constexpr (z == 6) {
      wr(HL(), r);
      Cycles += 15;
    } else {
      set<z, 0>(r);
      Cycles += 8;
    }
  }
}

// DD CB d op and FD CB d op: the opcode comes after the displacement and is read
// as an operand (R does not count it).
template <class BusT>
void Core<BusT>::cbIndexed(uint16_t a) {
  // fetch2 is used here, unlike execCB's unprefixed path, so the opcode byte after the
  // displacement takes no R step.
  const uint8_t op = fetch2();
#define ZANDIK_Z80_C1(n)     \
  case (n):                  \
    cbIndexedOpcode<(n)>(a); \
    return;
  switch (op) { ZANDIK_Z80_PAGE }
#undef ZANDIK_Z80_C1
}

template <class BusT>
template <int op>
inline void Core<BusT>::cbIndexedOpcode(uint16_t a) {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  constexpr uint8_t bit = uint8_t(1u << y);
  // Every form reads memory at the computed address whatever z is, since the register field only
  // adds a copy of the result.
  const uint8_t v = rd(a);
  if constexpr (x == 1) {
    // Bits 5 and 3 show the high byte of the computed address.
    F = uint8_t(((a >> 8) & (FlagY | FlagX)) | (F & FlagC) | FlagH |
                ((v & bit) ? 0 : FlagZ | FlagPV) | (y == 7 ? (v & FlagS) : 0));
    // BIT on an indexed operand writes nothing back.
    Cycles += 20;
  } else {
    uint8_t r;
    if constexpr (x == 0) r = rotOp<y>(v);
    else if constexpr (x == 2) r = uint8_t(v & ~bit);
    else r = uint8_t(v | bit);
    wr(a, r);
    // The undocumented forms also copy the result into a register (H and L
    // themselves, not the index halves).
    if constexpr (z != 6) set<z, 0>(r);
    Cycles += 23;
  }
}

// ---------------------------------------------------------------------------
// ED page

template <class BusT>
void Core<BusT>::execED() {
  // The ED opcode byte is fetched like an opcode and counts an R step.
  const uint8_t op = fetch();
#define ZANDIK_Z80_C1(n) \
  case (n):              \
    edOpcode<(n)>();     \
    return;
  switch (op) { ZANDIK_Z80_PAGE }
#undef ZANDIK_Z80_C1
}

// The quarters 0x00-0x3F and 0xC0-0xFF and the holes among the block
// instructions are eight-cycle no-ops.
template <class BusT>
template <int op>
inline void Core<BusT>::edOpcode() {
  constexpr int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  // Only the second quarter and the block instructions do work; everything else costs 8 cycles and
  // changes nothing else.
  if (x == 2) {
    // Block instructions use y 4 to 7 for increment, decrement, repeat-increment and
    // repeat-decrement, and z for load, compare, input and output.
    if (z <= 3 && y >= 4) Cycles += unsigned(blockOp(y, z));
    else Cycles += 8;
    return;
  }
  if (x != 1) {
    Cycles += 8;
    return;
  }
  switch (z) {
    case 0: {
      // The port address is the whole of BC; flags come from the byte read with the carry kept.
      uint8_t v = in(BC());
      F = uint8_t(szpFlags[v] | (F & FlagC));
      // Register field 6 only sets the flags and stores the byte nowhere.
      if (y != 6) setr(y, 0, v);
      Cycles += 12;
      break;
    }
    case 1:
      // Register field 6 writes zero to the port.
      out(BC(), y == 6 ? 0 : getr(y, 0));
      Cycles += 12;
      break;
    case 2:
      // q selects SBC (0) or ADC (1) on HL; the index selector is never used on this page.
      setHL(q == 0 ? sbc16(HL(), rp(p, 0)) : adc16(HL(), rp(p, 0)));
      Cycles += 15;
      break;
    case 3: {
      uint16_t nn = fetch16();
      // q selects store (0) or load (1) of the pair at the fetched address.
      if (q == 0) wr16(nn, rp(p, 0));
      else setrp(p, 0, rd16(nn));
      Cycles += 20;
      break;
    }
    case 4:
      // NEG is computed as 0 minus A and appears under every y.
      A = sub8(0, A, 0);
      Cycles += 8;
      break;
    case 5:
      PC = pop();
      // Every ED return form copies IFF2 back to IFF1, restoring the state NMI saved.
      IFF1 = IFF2;
      Cycles += 14;
      break;
    case 6: {
      // The table maps y & 3 to a mode: ED 46 gives 0, ED 56 gives 1 and ED 5E gives 2.
      static constexpr uint8_t modes[4] = {0, 0, 1, 2};
      IM = modes[y & 3];
      Cycles += 8;
      break;
    }
    default:
      switch (y) {
        case 0: I = A; Cycles += 9; break;
        case 1:
          R = A;
          // Writing R discards the R steps counted so far, so later steps count from the value
          // written.
          rSteps = 0;
          Cycles += 9;
          break;
        case 2:
        case 3:
          // R is settled first so LD A,R sees every step taken up to this instruction.
          foldR();
          A = y == 2 ? I : R;
          // PV shows IFF2, which is how the interrupt enable state can be read.
          F = uint8_t((szpFlags[A] & ~FlagPV) | (F & FlagC) | (IFF2 ? FlagPV : 0));
          Cycles += 9;
          break;
        case 4: {
          const uint16_t hl = HL();
          const uint8_t v = rd(hl), a = A;
          // The low digit of memory goes to A and the low digit of A to the high digit of memory:
          // A = 0x12 and memory 0x34 give A = 0x14 and memory 0x23.
          A = uint8_t((a & 0xF0) | (v & 0x0F));
          wr(hl, uint8_t((a & 0x0F) << 4 | v >> 4));
          F = uint8_t(szpFlags[A] | (F & FlagC));
          Cycles += 18;
          break;
        }
        case 5: {
          const uint16_t hl = HL();
          const uint8_t v = rd(hl), a = A;
          // The high digit of memory goes to A and the low digit of A to the bottom of memory: A =
          // 0x12 and memory 0x34 give A = 0x13 and memory 0x42.
          A = uint8_t((a & 0xF0) | (v >> 4));
          wr(hl, uint8_t((v << 4) | (a & 0x0F)));
          F = uint8_t(szpFlags[A] | (F & FlagC));
          Cycles += 18;
          break;
        }
        default:
          Cycles += 8;
          break;
      }
      break;
  }
}

template <class BusT>
int Core<BusT>::blockOp(int y, int z) {
  // Odd y counts down; adding 0xFFFF in 16 bits takes one from the address.
  const uint16_t step = (y & 1) ? 0xFFFF : 0x0001;
  const bool repeat = y >= 6;
  bool again;
  switch (z) {
    case 0: {
      const uint8_t v = rd(HL());
      wr(DE(), v);
      setHL(uint16_t(HL() + step));
      setDE(uint16_t(DE() + step));
      // BC is decremented after the transfer, and PV shows whether any count remains.
      const uint16_t bc = uint16_t(BC() - 1);
      setBC(bc);
      const uint8_t n = uint8_t(A + v);
      // The undocumented bits come from A plus the byte moved: bit 3 of that sum directly and bit
      // 1 moved up to bit 5.
      F = uint8_t((F & 0xC1) | (n & FlagX) | ((n & 0x02) << 4) | (bc != 0 ? FlagPV : 0));
      again = bc != 0;
      break;
    }
    case 1: {
      const uint8_t v = rd(HL());
      const uint8_t r = uint8_t(A - v);
      // Half borrow from the low digits; it also takes one more from the value whose bits 3 and 1
      // become flag bits 3 and 5.
      const uint8_t half = (v & 0x0F) > (A & 0x0F) ? FlagH : 0;
      const uint8_t n = uint8_t(half ? r - 1 : r);
      setHL(uint16_t(HL() + step));
      const uint16_t bc = uint16_t(BC() - 1);
      setBC(bc);
      F = uint8_t((r & FlagS) | (r == 0 ? FlagZ : 0) | half | (n & FlagX) | ((n & 0x02) << 4) |
                  (bc != 0 ? FlagPV : 0) | FlagN | (F & FlagC));
      // The repeating compare stops at a match or when BC reaches zero.
      again = bc != 0 && r != 0;
      break;
    }
    case 2: {
      // The port is read with the undecremented BC, and B is decremented before the byte is
      // stored.
      const uint8_t v = in(BC());
      --B;
      wr(HL(), v);
      setHL(uint16_t(HL() + step));
      F = uint8_t((B & 0xA8) | (B == 0 ? FlagZ : 0) | ((v >> 6) & FlagN) | (F & FlagC));
      again = B != 0;
      break;
    }
    default: {
      const uint8_t v = rd(HL());
      --B;
      // B is decremented before the output, so the port address carries the new B.
      out(BC(), v);
      setHL(uint16_t(HL() + step));
      F = uint8_t((B & 0xA8) | (B == 0 ? FlagZ : 0) | ((v >> 6) & FlagN) | (F & FlagC));
      again = B != 0;
      break;
    }
  }
  if (repeat && again) {
    // PC is moved back over the two bytes of the ED instruction so it runs again; interrupts can
    // be taken between repeats.
    PC = uint16_t(PC - 2);
    return 21;
  }
  return 16;
}

#undef ZANDIK_Z80_GRID
#undef ZANDIK_Z80_ROW
#undef ZANDIK_Z80_THREADED
#undef ZANDIK_Z80_SANITIZED
#undef ZANDIK_Z80_PAGE
#undef ZANDIK_Z80_C64
#undef ZANDIK_Z80_C16
#undef ZANDIK_Z80_C4

}  // namespace zandik::z80
