// One key as the PC keyboard reports it in scan code set 1: a make code when pressed, the same
// code with bit 7 set (the break code) when released, both preceded by E0h for the extended keys
// (the cursor block, the right-hand Ctrl and Alt, keypad Enter and /). Pause is the odd one: a
// six-byte press and no release.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/board/keyboard.h"

namespace gm {

struct ScanCode {
    uint8_t make = 0;
    bool extended = false;
    friend bool operator==(const ScanCode&, const ScanCode&) = default;
};

inline constexpr ScanCode kEscapeKey{0x01, false};
// Pause, told apart by a code no other key sends after E0h.
inline constexpr ScanCode kPauseKey{0x45, true};

// Shift, Ctrl, Alt and the system keys: held with another key, not keys of their own.
inline constexpr bool isModifierKey(ScanCode key) {
    if (!key.extended) return key.make == 0x2A || key.make == 0x36 || key.make == 0x1D || key.make == 0x38;
    return key.make == 0x1D || key.make == 0x38 || key.make == 0x5B || key.make == 0x5C;
}

// Sends a key's press or release to the keyboard controller as one event.
inline void sendKey(KeyboardController& keyboard, ScanCode key, bool pressed) {
    if (key == kPauseKey) {
        if (pressed) keyboard.receive(KeyboardController::KeyEvent{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6});
        return;
    }
    const uint8_t code = pressed ? key.make : static_cast<uint8_t>(key.make | kBreakBit);
    keyboard.receive(key.extended ? KeyboardController::KeyEvent{{kExtendedPrefix, code}, 2}
                                  : KeyboardController::KeyEvent{{code}, 1});
}

// The key called `name` in a key list ("space", "esc", "x", "7", "f1", "up", "kp5", ...), in any
// case.
std::optional<ScanCode> scanCodeNamed(std::string_view name);
// The name a key list calls `key` by; every key the window passes on has one.
std::optional<std::string_view> scanCodeName(ScanCode key);

} // namespace gm
