// The sound processor's run over its bus (declared in board.h).
#include "board/board.h"

template int64_t zandik::board::SoundCPU::Run<zandik::board::soundBus>(uint64_t);
