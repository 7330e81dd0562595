// The main processor's run over its bus (declared in board.h).
#include "board/board.h"

template int64_t zandik::board::MainCPU::Run<zandik::board::mainBus>(uint64_t);
