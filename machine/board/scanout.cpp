#include "machine/board/scanout.h"

#include <algorithm>

namespace gm {

namespace {

void scanGraphics(const VgaState& vga, IndexedFrame& out) {
    out.width = kGraphicsWidth;
    out.height = kGraphicsHeight;
    out.text = false;
    std::copy_n(vga.graphicsMemory.begin(), kGraphicsBytes, out.pixels.begin());
}

void scanText(const VgaState& vga, int64_t frameNumber, IndexedFrame& out) {
    const int columns = textColumns(vga.mode);
    const int rows = textRows(vga.mode);
    const int height = cellHeight(vga.mode);
    out.width = columns * 9;
    out.height = rows * height;
    out.text = true;
    const bool blinkVisible = ((frameNumber / kBlinkHalfPeriodFrames) & 1) == 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const size_t cell = 2 * static_cast<size_t>(row * columns + column);
            const uint8_t code = vga.textMemory[cell];
            const uint8_t attribute = vga.textMemory[cell + 1];
            int foreground = attribute & 0x0F;
            int background = attribute >> 4;
            if (vga.blinkEnabled) {
                background &= 7;
                if ((attribute & 0x80) != 0 && !blinkVisible) foreground = background;
            }
            const uint8_t fg = vga.attributePalette[static_cast<size_t>(foreground)];
            const uint8_t bg = vga.attributePalette[static_cast<size_t>(background)];
            const bool lineGraphics = code >= 0xC0 && code <= 0xDF;
            for (int line = 0; line < height; ++line) {
                const uint8_t bits = vga.characterGenerator[size_t{code} * 16 + static_cast<size_t>(line)];
                uint8_t* p = &out.pixels[static_cast<size_t>((row * height + line) * out.width + column * 9)];
                for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) != 0 ? fg : bg;
                p[8] = lineGraphics && (bits & 1) != 0 ? fg : bg;
            }
        }
    }
}

} // namespace

void scanOut(const FrameView& frame, IndexedFrame& out) {
    const VgaState& vga = *frame.vga;
    if (isTextMode(vga.mode))
        scanText(vga, frame.number, out);
    else
        scanGraphics(vga, out);
    for (size_t i = 0; i < out.palette.size(); ++i) out.palette[i] = widenDacComponent(vga.dac[i]);
}

} // namespace gm
