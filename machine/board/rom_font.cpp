/*
 * Packs the glyphs, drawn as text rows, into bytes at compile time and lays them out in the
 * emulated firmware: the first 128 characters in the system ROM, the other 128 in the video ROM,
 * with an interrupt vector pointing at the latter. To read a glyph, findRomFont yields both
 * locations and romFontRow fetches one row through FirmwareMemory::read.
 */
#include "machine/board/rom_font.h"

#include <string_view>

namespace gm {

namespace {

constexpr const char* kRomFontRows[256 * 8] = {
#include "machine/board/rom_font_glyphs.inc"
};

// Evaluated by the compiler, so a malformed row stops the build.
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
        // The leftmost character becomes the highest bit: "#......#" packs to 81h.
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
    // Each half is 128 glyphs of 8 rows, 1024 bytes.
    for (size_t i = 0; i < 1024; ++i) systemRom[kLowFontOffset + i] = kGlyphs[i];
    for (size_t i = 0; i < 1024; ++i) videoRom[kHighFontOffset + i] = kGlyphs[1024 + i];
    const size_t vector = 4 * kHighFontVector; // offset word, then segment word
    // Words are stored low byte first, the order in which findRomFont puts them together again.
    interruptVectors[vector] = kHighFontOffset & 0xFF;
    interruptVectors[vector + 1] = kHighFontOffset >> 8;
    interruptVectors[vector + 2] = kVideoRomSegment & 0xFF;
    interruptVectors[vector + 3] = kVideoRomSegment >> 8;
}

uint8_t FirmwareMemory::read(uint16_t segment, uint16_t offset) const {
    // Segment times 16 plus offset: C000h:0010h gives C0010h. The sum is not wrapped at 1 MB, so
    // FFFFh:FFFFh becomes 10FFEFh and reads as open bus.
    const uint32_t linear = (uint32_t{segment} << 4) + offset;
    if (linear < interruptVectors.size()) return interruptVectors[linear];
    if (linear >= 0xC0000 && linear < 0xC0000 + videoRom.size()) return videoRom[linear - 0xC0000];
    // This range spans 65536 bytes, so systemRom must be that large.
    if (linear >= 0xF0000 && linear < 0x100000) return systemRom[linear - 0xF0000];
    return 0xFF; // open bus
}

RomFontLocation findRomFont(const FirmwareMemory& firmware) {
    RomFontLocation location;
    location.lowSegment = kSystemRomSegment;
    location.lowOffset = kLowFontOffset;
    const auto word = [&firmware](uint16_t offset) {
        const auto high = firmware.read(0, static_cast<uint16_t>(offset + 1));
        return static_cast<uint16_t>(firmware.read(0, offset) | (high << 8));
    };
    constexpr uint16_t kVectorAt = 4 * kHighFontVector; // offset word, then segment word
    // Only the upper half is found through its vector; the lower half has a fixed address.
    location.highOffset = word(kVectorAt);
    location.highSegment = word(kVectorAt + 2);
    return location;
}

uint8_t romFontRow(const FirmwareMemory& firmware, const RomFontLocation& location, int code, int row) {
    // The masks bring other values into range: code 256 becomes 0, row 9 becomes 1.
    const int c = code & 0xFF;
    const int r = row & 7;
    // Code 200, row 3 is read at highOffset + 72 * 8 + 3, which is 579 bytes in.
    if (c < 128)
        return firmware.read(location.lowSegment, static_cast<uint16_t>(location.lowOffset + c * 8 + r));
    return firmware.read(location.highSegment,
                         static_cast<uint16_t>(location.highOffset + (c - 128) * 8 + r));
}

} // namespace gm
