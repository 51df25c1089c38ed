// The keyboard's physical keys as SDL reports them (scancodes: positions, so the layout does
// not matter) turned into PC scan code set 1, the codes the emulated keyboard controller holds.
#pragma once

#include <SDL_scancode.h>
#include <optional>

#include "host/control/scan_code.h"
#include "host/window/window_title.h"

namespace gm {

// The set-1 code of the key at `scancode`, or nothing for keys a PC keyboard does not have.
std::optional<ScanCode> set1ScanCode(SDL_Scancode scancode);
// What the key at `scancode` does in the player (K or Pause, the arrows, Home, the period and
// comma, Page Up and Down, the digits, M) or to what the window shows (V), or nothing for the
// keys that go to the show.
std::optional<WindowKey> playerKey(SDL_Scancode scancode);

} // namespace gm
