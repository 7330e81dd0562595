// Audio on SDL2: the context starts SDL's audio subsystem; each player owns
// one audio device whose callback pulls from the player's reader.
#pragma once

#include "platform/platform.h"

namespace zandik::platform::sdl {

Result<std::unique_ptr<AudioContext>> newAudioContext(int sampleRate);

}  // namespace zandik::platform::sdl
