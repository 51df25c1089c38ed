// Where the music view draws: a caller's pixels of red, green and blue bytes (RGB24, or RGBA with
// a fourth byte a pixel that is left as it is), rows `strideBytes` apart so that it may be a
// region of a larger picture, with the few shapes it needs in the VGA's colours: filled
// rectangles, lines, and text in the ROM's 8 x 8 font scaled by a whole factor; and wider lines
// with smooth edges, whose edge pixels blend the colour with what is under them. Everything is
// clipped to the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/music_view/text_run.h"

namespace gm {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Rgb24Canvas {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    ptrdiff_t strideBytes = 0;
    // 3 (RGB24) or 4 (RGBA: the alpha bytes are the owner's, never written here).
    int pixelBytes = 3;
};

inline constexpr int kGlyphPixels = 8;

void fillRect(const Rgb24Canvas& canvas, PixelRect rect, uint8_t color);
// The whole canvas in one colour.
void clearCanvas(const Rgb24Canvas& canvas, uint8_t color);
// A one-pixel line, both ends included.
void drawLine(const Rgb24Canvas& canvas, int x0, int y0, int x1, int y1, uint8_t color);
// A line through the points (xs[i], ys[i]), left to right, `widthPx` wide and smooth at its
// edges, within `clip`: each pixel takes the line's colour by the share of it that the line
// covers (the most any of its pieces covers), over the colour that is there.
void drawSmoothPolyline(const Rgb24Canvas& canvas, PixelRect clip, std::span<const int> xs,
                        std::span<const int> ys, int widthPx, uint8_t color);
// A pixel-wide outline just inside `rect`.
void drawFrame(const Rgb24Canvas& canvas, PixelRect rect, uint8_t color);
// The run's characters from (x, y), each 8 * scale pixels square, lit pixels in the
// character's colour and the rest left as they are; characters that would reach past
// x + maxWidthPx are left out.
void drawText(const Rgb24Canvas& canvas, int x, int y, const TextRun& run, int scale, int maxWidthPx);

} // namespace gm
