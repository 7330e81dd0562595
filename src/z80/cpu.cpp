#include "z80/cpu.h"

namespace zandik::z80 {

// The virtual-bus core is compiled once here for every owner that uses `CPU`.
template class Core<Bus>;

}  // namespace zandik::z80
