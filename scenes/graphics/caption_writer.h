// One line of text in the ROM's 8 x 8 font on the graphics screen, centred in the caption band
// across the middle of the screen, each character at its own random height (rows 96 to 98) so
// that a caption redrawn every frame shivers. Keeps no state between calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace gm {

// Clears the band (rows 96 to 105, one column wider than the text) and draws the text in it;
// one rnd value per character, in text order.
void drawCaption(Machine& machine, std::string_view text, int16_t colour);

// The set pixels of a glyph with its top-left pixel at (x, y); the cell's other pixels stay.
void drawGlyph(Machine& machine, uint8_t code, int16_t x, int16_t y, int16_t colour);

} // namespace gm
