// The game loop on SDL2: one window with a renderer, textures as images,
// the keyboard, mouse, touch screen and game controllers, and audio devices
// fed from a callback.
//
// The loop runs updates at a fixed rate against the wall clock (see
// stepper.h) and draws once per displayed frame, waiting for the display's
// vertical blank where the renderer offers it and pacing itself to the
// display's refresh rate otherwise. The logical screen the game lays out is a
// render-target texture, scaled to fit the window and centred; when the game
// lays out in device pixels (window size x DeviceScale) that scale is 1.
//
// Keys are read by their physical position (scancodes), so the digit row and
// the letter keys sit where a QWERTY keyboard has them on every layout. Game
// controllers report face buttons by position, not by label.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace zandik::platform::sdl {

struct Options {
  // No sound device: audio contexts pull and discard their players' sound at a
  // device's pace (platform/silent.h), and SDL's audio is never started.
  bool Mute = false;
};

// Starts SDL's video and events (game controllers when available). The SDL
// platform is one per process; audio starts with the first audio context.
Result<std::unique_ptr<Platform>> New(Options o = {});

#ifdef __EMSCRIPTEN__
// In a web page the loop cannot hold the thread: the browser calls one pass of it per
// animation frame. Starts the loop on p (made by New) with g and returns at once;
// done is called, with Run's result, when the loop has ended.
void RunInBrowser(Platform& p, Game& g, std::function<void(std::optional<std::string>)> done);
#endif

}  // namespace zandik::platform::sdl
