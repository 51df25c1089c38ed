/*
 * Turns the adapter's state into one indexed picture and compares or copies such pictures. scanOut
 * picks the text or graphics path by video mode, and the path sets the size and fills the pixels
 * with DAC indices; the palette is then widened from the DAC in either case. Pixels are packed at
 * the picture's own width, so samePicture and copyPicture treat the first width * height bytes as
 * the whole image and ignore what lies beyond.
 */
#include "machine/board/scanout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace gm {

namespace {

// A glyph row's eight pixels at once: byte x of entry `bits` is FFh where bit 7 - x is set, so
// (mask & foreground) | (~mask & background), with each colour in every byte, is the row.
constexpr std::array<std::array<uint8_t, 8>, 256> kGlyphRowMasks = [] {
    std::array<std::array<uint8_t, 8>, 256> masks{};
    // Row bits 81h, for example, give FFh in bytes 0 and 7 and 00h between. Bytes are stored in
    // screen order, so copying them through a uint64_t works on either byte order.
    for (size_t bits = 0; bits < 256; ++bits)
        for (size_t x = 0; x < 8; ++x) masks[bits][x] = (bits & (0x80u >> x)) != 0 ? 0xFF : 0x00;
    return masks;
}();

constexpr uint64_t kEveryByte = 0x0101010101010101u;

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
    // Frames 0-15 show blinking text, 16-31 hide it, and so on.
    const bool blinkVisible = ((frameNumber / kBlinkHalfPeriodFrames) & 1) == 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const size_t cell = 2 * static_cast<size_t>(row * columns + column);
            const uint8_t code = vga.textMemory[cell];
            const uint8_t attribute = vga.textMemory[cell + 1];
            int foreground = attribute & 0x0F;
            int background = attribute >> 4;
            // With blinking on, bit 7 no longer counts towards the background, leaving colours
            // 0-7. Attribute 9Eh gives foreground 14 on background 1, and in the hidden phase both
            // are 1.
            if (vga.blinkEnabled) {
                background &= 7;
                if ((attribute & 0x80) != 0 && !blinkVisible) foreground = background;
            }
            const uint8_t fg = vga.attributePalette[static_cast<size_t>(foreground)];
            const uint8_t bg = vga.attributePalette[static_cast<size_t>(background)];
            // The product repeats the colour in all eight bytes; a factor of at most FFh cannot
            // carry into the next byte.
            const uint64_t fgEvery = kEveryByte * fg;
            const uint64_t bgEvery = kEveryByte * bg;
            const bool lineGraphics = code >= 0xC0 && code <= 0xDF;
            for (int line = 0; line < height; ++line) {
                // Glyphs stay 16 bytes apart even when cells are 8 lines high.
                const uint8_t bits = vga.characterGenerator[size_t{code} * 16 + static_cast<size_t>(line)];
                uint8_t* p = &out.pixels[static_cast<size_t>((row * height + line) * out.width + column * 9)];
                uint64_t mask = 0;
                std::memcpy(&mask, kGlyphRowMasks[bits].data(), sizeof mask);
                const uint64_t eight = (mask & fgEvery) | (~mask & bgEvery);
                // Fills dots 0-7 only; the ninth is written separately, so nothing spills into the
                // next cell.
                std::memcpy(p, &eight, sizeof eight);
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
    // Widening maps 0 to 0, 42 to 170 and 63 to 255.
    for (size_t i = 0; i < out.palette.size(); ++i) out.palette[i] = widenDacComponent(vga.dac[i]);
}

namespace {

// Whether `count` bytes at `a` and `b` are the same, eight at a time: the page's engine compares
// every picture it sends with the one before, and its memcmp goes a byte at a time.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

// Sizes are compared first, so one pixel count holds for both pictures.
bool samePicture(const IndexedFrame& a, const IndexedFrame& b) {
    return a.width == b.width && a.height == b.height &&
           sameBytes(a.palette.data(), b.palette.data(), a.palette.size()) &&
           sameBytes(a.pixels.data(), b.pixels.data(), static_cast<size_t>(a.width * a.height));
}

void copyPicture(const IndexedFrame& from, IndexedFrame& to) {
    to.width = from.width;
    to.height = from.height;
    to.text = from.text;
    to.palette = from.palette;
    std::memcpy(to.pixels.data(), from.pixels.data(), static_cast<size_t>(from.width * from.height));
}

} // namespace gm
