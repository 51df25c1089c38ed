/*
 * Turns glyph drawings made of '.' and '#' into one table of 2048 font bytes at compile time and
 * places it in an emulated memory map. The constructor puts the first 1024 bytes in the system ROM
 * and the rest in the video ROM, then points an interrupt vector at the second half. Code that
 * reads the vector through read() can therefore follow it to those glyphs.
 */
#include "machine/rom_font.h"

#include <string_view>

namespace gm {

namespace {

constexpr const char* kRomFontRows[256 * 8] = {
#include "machine/rom_font_glyphs.inc"
};

// A table with too few rows also stops the build, since a null row pointer cannot be read in a
// constant expression.
constexpr bool rowsWellFormed() {
    for (const char* row : kRomFontRows) {
        const std::string_view r(row);
        if (r.size() != 8) return false;
        for (char c : r)
            if (c != '.' && c != '#') return false;
    }
    return true;
}
static_assert(rowsWellFormed(), "every glyph row is 8 pixels of '.' and '#'");

constexpr std::array<uint8_t, 2048> packGlyphs() {
    std::array<uint8_t, 2048> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = 0;
        // The leftmost character becomes bit 7, so "#......#" packs to 0x81.
        for (int bit = 0; bit < 8; ++bit)
            if (kRomFontRows[i][bit] == '#') b = static_cast<uint8_t>(b | (0x80 >> bit));
        bytes[i] = b;
    }
    return bytes;
}

constexpr std::array<uint8_t, 2048> kGlyphs = packGlyphs();

} // namespace

const std::array<uint8_t, 2048>& romFontGlyphs() { return kGlyphs; }

FirmwareMemory::FirmwareMemory() {
    for (size_t i = 0; i < 1024; ++i) systemRom[kLowFontOffset + i] = kGlyphs[i];
    for (size_t i = 0; i < 1024; ++i) videoRom[kHighFontOffset + i] = kGlyphs[1024 + i];
    const size_t vector = 4 * kHighFontVector; // offset word, then segment word
    interruptVectors[vector] = kHighFontOffset & 0xFF;
    interruptVectors[vector + 1] = kHighFontOffset >> 8;
    interruptVectors[vector + 2] = kVideoRomSegment & 0xFF;
    interruptVectors[vector + 3] = kVideoRomSegment >> 8;
}

uint8_t FirmwareMemory::read(uint16_t segment, uint16_t offset) const {
    // The sum is kept in 32 bits and does not wrap at 1 MB: FFFF:0010 gives 0x100000, which reads
    // as 0xFF.
    const uint32_t linear = (uint32_t{segment} << 4) + offset;
    if (linear < interruptVectors.size()) return interruptVectors[linear];
    if (linear >= 0xC0000 && linear < 0xC0000 + videoRom.size()) return videoRom[linear - 0xC0000];
    if (linear >= 0xF0000 && linear < 0x100000) return systemRom[linear - 0xF0000];
    return 0xFF; // open bus
}

} // namespace gm
