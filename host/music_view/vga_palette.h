// The sixteen colours of the VGA's text modes as the card shows them with its default DAC and
// palette (machine/board/vga.h computes them), and the names the music view uses them by.
#pragma once

#include <array>
#include <cstdint>

#include "machine/board/vga.h"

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

inline constexpr std::array<Rgb, 16> kVgaPalette = [] {
    std::array<Rgb, 16> palette{};
    for (int color = 0; color < 16; ++color) {
        const std::array<uint8_t, 3> rgb = textColorRgb(color);
        palette[static_cast<size_t>(color)] = {rgb[0], rgb[1], rgb[2]};
    }
    return palette;
}();

} // namespace gm
