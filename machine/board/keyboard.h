// The keyboard controller's data port (60h): it holds the last scan code the keyboard sent, in
// scan code set 1 (make code, break code = make | 80h, extended keys preceded by E0h).
// Not emulated: the controller's status and command ports, typematic repeat.
#pragma once

#include <cstdint>
#include <optional>

namespace gm {

inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint8_t kScanSpace = 0x39;
inline constexpr uint8_t kBreakBit = 0x80;

struct KeyboardController {
    uint8_t data = 0;

    void receive(uint8_t scanCode) { data = scanCode; }

    // The controller answers a read of its data port; other ports are not its own.
    std::optional<uint8_t> in(uint16_t port) const {
        if (port == kKeyboardData) return data;
        return std::nullopt;
    }
};

} // namespace gm
