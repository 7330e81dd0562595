// The processor's run over the exercisers' flat bus (declared in cpm.h).
#include "cpm.h"

template int64_t zandik::z80::Core<zandik::z80::cpm::FlatBus>::Run<zandik::z80::cpm::FlatBus>(uint64_t);
