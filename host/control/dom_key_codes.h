// The keys of a browser's keyboard events by their physical position (KeyboardEvent.code: "KeyK",
// "ArrowLeft", "Digit7", ...) as PC scan codes, so that the page's keys are found in the viewer's
// input table and reach the emulated keyboard as the window's do, whatever the layout.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "host/control/scan_code.h"

namespace gm {

struct DomKeyCode {
    std::string_view code; // KeyboardEvent.code
    ScanCode key;
};

// Every code the page passes on; each key has a name in key lists.
std::span<const DomKeyCode> domKeyCodes();
std::optional<ScanCode> domKeyCode(std::string_view code);

} // namespace gm
