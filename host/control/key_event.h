// One key event in show time: a press or a release of a PC key. The scripted keys, the key log
// that --save-keys writes and the player's kept keys are all lists of these; `at` is the show
// time it is due at, or the retrace edge at which it reached the keyboard.
#pragma once

#include "host/control/scan_code.h"
#include "machine/board/clock.h"

namespace gm {

struct KeyEvent {
    Ticks at = 0;
    ScanCode key;
    bool pressed = false;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

} // namespace gm
