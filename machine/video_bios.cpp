// The video BIOS functions the program calls through interrupt 10h (set mode, load the 8 x 8
// font, read a palette register) and the ROM font look-up through DOS's get-vector call.
#include "machine/machine.h"

namespace gm {

void Machine::biosSetMode(VideoMode mode) {
    ++counters_.modeSets;
    vga_.mode = mode;
    if (isTextMode(mode)) {
        for (size_t i = 0; i < vga_.textMemory.size(); i += 2) {
            vga_.textMemory[i] = ' ';
            vga_.textMemory[i + 1] = 0x07;
        }
    } else {
        vga_.graphicsMemory.fill(0);
    }
    vga_.dac = defaultDac(mode);
    vga_.dacPort = {};
    vga_.attributePalette = defaultAttributePalette(mode);
    vga_.blinkEnabled = true;
    if (isTextMode(mode)) loadCharacterGenerator(cellHeight(mode));
    // Reprogramming the CRT controller starts a fresh frame period.
    vga_.timingOrigin = now_;
    vga_.edgesSinceOrigin = 0;
}

// Fills character block 0 from the ROM font. The 25-row modes use 16-line cells; having only
// the 8 x 8 set, we draw each of its rows twice there.
void Machine::loadCharacterGenerator(int height) {
    const auto& glyphs = romFontGlyphs();
    vga_.characterGenerator.fill(0);
    for (size_t code = 0; code < 256; ++code)
        for (int line = 0; line < height; ++line)
            vga_.characterGenerator[code * 16 + static_cast<size_t>(line)] =
                glyphs[code * 8 + static_cast<size_t>(line * 8 / height)];
}

void Machine::setGraphicsMode() {
    biosSetMode(VideoMode::Graphics320x200);
    safePoint();
}

void Machine::setTextMode80x50() {
    biosSetMode(VideoMode::Text80x25);
    // AX = 1112h, BL = 0: the 8 x 8 font into block 0, rows recalculated to 50.
    vga_.mode = VideoMode::Text80x50;
    loadCharacterGenerator(8);
    safePoint();
}

int16_t Machine::readPaletteRegister(int16_t reg) {
    const int16_t value = vga_.attributePalette[static_cast<size_t>(reg) & 15];
    safePoint();
    return value;
}

void Machine::locateRomFont() {
    fontLocation_.lowSegment = kSystemRomSegment;
    fontLocation_.lowOffset = kLowFontOffset;
    // DOS get vector (AH = 35h, AL = 1Fh): ES:BX from the interrupt vector table.
    const uint16_t at = 4 * kHighFontVector;
    fontLocation_.highOffset =
        static_cast<uint16_t>(firmware_.read(0, at) | (firmware_.read(0, at + 1) << 8));
    fontLocation_.highSegment =
        static_cast<uint16_t>(firmware_.read(0, at + 2) | (firmware_.read(0, at + 3) << 8));
}

uint8_t Machine::fontRow(int code, int row) const {
    const int c = code & 0xFF;
    const int r = row & 7;
    if (c < 128)
        return firmware_.read(fontLocation_.lowSegment,
                              static_cast<uint16_t>(fontLocation_.lowOffset + c * 8 + r));
    return firmware_.read(fontLocation_.highSegment,
                          static_cast<uint16_t>(fontLocation_.highOffset + (c - 128) * 8 + r));
}

} // namespace gm
