// Sound without a sound device: a context whose players pull the stream at the pace a
// device of the same rate and buffer size would, and throw the bytes away.
//
// The game does not notice the difference: its audio ring is drained as by a device,
// so its pacing, its statistics and its movies are what they are with sound. Each
// player pulls on a thread of its own, one buffer's worth every buffer period, on a
// steady clock without drift; a late pull is followed by the ones it missed, at most a
// second's worth, as a device catching up would ask.
#pragma once

#include <chrono>
#include <memory>

#include "platform/platform.h"

namespace zandik::platform {

std::unique_ptr<AudioContext> NewSilentAudioContext(int sampleRate);

}  // namespace zandik::platform
