#include "scenes/graphics/caption_writer.h"

#include "machine/raster.h"

namespace gm {

namespace {

constexpr int16_t kBandCentreX = 156; // 4 pixels left of the screen's centre column
constexpr int16_t kBandTop = 96;
constexpr int16_t kBandBottom = 105;
constexpr int16_t kGlyphSize = 8;

} // namespace

void drawCaption(Machine& machine, std::string_view text, int16_t colour) {
    const auto n = static_cast<int16_t>(text.size());
    const auto x0 = static_cast<int16_t>(kBandCentreX - 4 * n);
    fillBox(machine, x0, kBandTop, static_cast<int16_t>(x0 + kGlyphSize * n), kBandBottom, 0);
    int16_t x = x0;
    for (const char c : text) {
        const int16_t y = roundToInt(machine.rnd() * 2.0 + 96.0);
        drawGlyph(machine, static_cast<uint8_t>(c), x, y, colour);
        x = static_cast<int16_t>(x + kGlyphSize);
    }
}

void drawGlyph(Machine& machine, uint8_t code, int16_t x, int16_t y, int16_t colour) {
    for (int row = 0; row < kGlyphSize; ++row) {
        // The font byte as the high byte of the line style: bit 7 is the leftmost pixel.
        const auto style = static_cast<uint16_t>(machine.fontRow(code, row) << 8);
        const auto lineY = static_cast<int16_t>(y + row);
        drawLine(machine, x, lineY, static_cast<int16_t>(x + kGlyphSize - 1), lineY, colour, style);
    }
}

} // namespace gm
