// The keyboard's physical keys as SDL reports them (scancodes: positions, so the layout does
// not matter) turned into PC scan code set 1, the codes the emulated keyboard controller holds
// and the viewer's keys are found by (host/player/input_table.h).
#pragma once

#include <SDL_scancode.h>
#include <optional>

#include "host/control/scan_code.h"

namespace gm {

// The set-1 code of the key at `scancode`, or nothing for keys a PC keyboard does not have.
std::optional<ScanCode> set1ScanCode(SDL_Scancode scancode);

} // namespace gm
