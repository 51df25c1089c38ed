// The sixteen colours of the VGA's text modes, as the card's default palette gives them (the
// 6-bit levels 0, 21, 42 and 63 widened to 8 bits), and the names the music view uses them by.
#pragma once

#include <array>
#include <cstdint>

namespace gm {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

enum VgaColor : uint8_t {
    kVgaBlack,
    kVgaBlue,
    kVgaGreen,
    kVgaCyan,
    kVgaRed,
    kVgaMagenta,
    kVgaBrown,
    kVgaLightGray,
    kVgaDarkGray,
    kVgaLightBlue,
    kVgaLightGreen,
    kVgaLightCyan,
    kVgaLightRed,
    kVgaLightMagenta,
    kVgaYellow,
    kVgaWhite,
};

inline constexpr std::array<Rgb, 16> kVgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

} // namespace gm
