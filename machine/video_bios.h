// The video BIOS functions of interrupt 10h that the program calls, acting on the adapter as
// the ROM code does: set a mode (AH = 00h), load the 8 x 8 font into character block 0
// (AX = 1112h, BL = 0) and read an attribute palette register (AX = 1007h).
// Not emulated: the BIOS data area, the cursor, every other function.
#pragma once

#include <cstdint>

#include "machine/board/clock.h"
#include "machine/board/vga.h"

namespace gm {

// A full mode switch at time `now`: the mode's memory cleared, its default DAC and attribute
// palette loaded, the character generator filled for a text mode, and a fresh frame period.
void biosSetMode(VgaState& vga, VideoMode mode, Ticks now);

// Fills character block 0 from the ROM font for cells `height` lines tall. The 16-line cells
// of the 25-row modes show each row of the 8 x 8 glyphs twice.
void biosLoadCharacterGenerator(VgaState& vga, int height);

// AX = 1112h, BL = 0 after mode 03h: the 8 x 8 font, 50 rows.
void biosLoad8x8Font(VgaState& vga);

uint8_t biosReadPaletteRegister(const VgaState& vga, int reg);

} // namespace gm
