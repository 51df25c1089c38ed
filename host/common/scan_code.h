// One key as the PC keyboard reports it in scan code set 1: a make code when pressed, the same
// code with bit 7 set (the break code) when released, both preceded by E0h for the extended keys
// (the cursor block, the right-hand Ctrl and Alt, keypad Enter and /).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/board/keyboard.h"

namespace gm {

inline constexpr uint8_t kExtendedPrefix = 0xE0;

struct ScanCode {
    uint8_t make = 0;
    bool extended = false;
    friend bool operator==(const ScanCode&, const ScanCode&) = default;
};

inline constexpr ScanCode kEscapeKey{0x01, false};

// Sends a key's press or release to the keyboard controller, byte by byte.
inline void sendKey(KeyboardController& keyboard, ScanCode key, bool pressed) {
    if (key.extended) keyboard.receive(kExtendedPrefix);
    keyboard.receive(pressed ? key.make : static_cast<uint8_t>(key.make | kBreakBit));
}

// The key called `name` in a key list ("space", "esc", "x", "7", "f1", "up", ...), in any case.
std::optional<ScanCode> scanCodeNamed(std::string_view name);

} // namespace gm
