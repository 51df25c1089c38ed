/*
 * Applies BIOS video calls directly to the adapter state. A mode set rewrites memory, colours and
 * frame timing, and for text modes ends up in the same font loader that the 8 x 8 font call uses.
 * That call changes only the mode and the font, so text already on the screen survives it.
 */
#include "machine/video_bios.h"

#include <cstddef>

#include "machine/board/rom_font.h"

namespace gm {

void biosSetMode(VgaState& vga, VideoMode mode, Ticks now) {
    vga.mode = mode;
    if (isTextMode(mode)) {
        for (size_t i = 0; i < vga.textMemory.size(); i += 2) {
            vga.textMemory[i] = ' ';
            vga.textMemory[i + 1] = 0x07;
        }
    } else {
        vga.graphicsMemory.fill(0);
    }
    vga.dac = defaultDac(mode);
    vga.dacPort = {};
    vga.attributePalette = defaultAttributePalette(mode);
    vga.blinkEnabled = true;
    if (isTextMode(mode)) biosLoadCharacterGenerator(vga, cellHeight(mode));
    // Reprogramming the CRT controller starts a fresh frame period.
    vga.timingOrigin = now;
    vga.edgesSinceOrigin = 0;
}

void biosLoadCharacterGenerator(VgaState& vga, int height) {
    const auto& glyphs = romFontGlyphs();
    vga.characterGenerator.fill(0);
    for (size_t code = 0; code < 256; ++code)
        for (int line = 0; line < height; ++line)
            vga.characterGenerator[code * 16 + static_cast<size_t>(line)] =
                glyphs[code * 8 + static_cast<size_t>(line * 8 / height)];
}

void biosLoad8x8Font(VgaState& vga) {
    vga.mode = VideoMode::Text80x50;
    biosLoadCharacterGenerator(vga, 8);
}

uint8_t biosReadPaletteRegister(const VgaState& vga, int reg) {
    // The mask wraps the register number: 17 reads register 1.
    return vga.attributePalette[static_cast<size_t>(reg) & 15];
}

} // namespace gm
