// The 8 x 8 character set of the PC's ROMs, all 256 codes, and where the firmware keeps it: the
// glyphs of codes 0-127 in the system ROM at F000:FA6E, those of codes 128-255 in a table that
// interrupt vector 1Fh points to (here: in the video ROM at C000:1000). The glyphs are our own
// drawing of the classic set, kept in rom_font_glyphs.inc as rows of '.' and '#'.
#pragma once

#include <array>
#include <cstdint>

namespace gm {

inline constexpr uint16_t kSystemRomSegment = 0xF000;
inline constexpr uint16_t kLowFontOffset = 0xFA6E;
inline constexpr uint16_t kVideoRomSegment = 0xC000;
inline constexpr uint16_t kHighFontOffset = 0x1000;
inline constexpr uint8_t kHighFontVector = 0x1F;

// The 2048 glyph bytes of codes 0-255, 8 per code, top row first, bit 7 the leftmost pixel.
const std::array<uint8_t, 2048>& romFontGlyphs();

// The read-only memory the firmware provides: interrupt vector table, video ROM, system ROM.
struct FirmwareMemory {
    std::array<uint8_t, 1024> interruptVectors{};
    std::array<uint8_t, 32768> videoRom{};
    std::array<uint8_t, 65536> systemRom{};

    FirmwareMemory();
    uint8_t read(uint16_t segment, uint16_t offset) const;
};

// Where the program found the two halves of the font.
struct RomFontLocation {
    uint16_t lowSegment = 0, lowOffset = 0;
    uint16_t highSegment = 0, highOffset = 0;
};

// The low half at its fixed place in the system ROM; the high half where interrupt vector 1Fh
// points, read as DOS's get-vector call (AH = 35h, AL = 1Fh) gives it.
RomFontLocation findRomFont(const FirmwareMemory& firmware);

// Row 0-7 of a code's glyph, read from the firmware at the location found.
uint8_t romFontRow(const FirmwareMemory& firmware, const RomFontLocation& location, int code, int row);

} // namespace gm
