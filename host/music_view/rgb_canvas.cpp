/*
 * Writes shapes straight into the caller's pixels, with colours looked up by number in the
 * palette. Clipping happens at different depths: fillRect cuts its rectangle once before writing,
 * drawLine tests pixel by pixel, drawSmoothPolyline intersects its clip with the canvas, and
 * drawText tests a whole character and falls back on fillRect for one that crosses an edge.
 * pixelAt itself checks nothing, so its callers must have the coordinates within the canvas first.
 * No state is kept between calls, so the order of calls alone decides what covers what.
 */
#include "host/music_view/rgb_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "machine/board/rom_font.h"

namespace gm {

namespace {

uint8_t* pixelAt(const Rgb24Canvas& canvas, int x, int y) {
    return canvas.pixels + y * canvas.strideBytes + static_cast<ptrdiff_t>(x) * canvas.pixelBytes;
}

void putPixel(const Rgb24Canvas& canvas, int x, int y, const Rgb& rgb) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    uint8_t* p = pixelAt(canvas, x, y);
    p[0] = rgb.r;
    p[1] = rgb.g;
    p[2] = rgb.b;
}

} // namespace

void fillRect(const Rgb24Canvas& canvas, PixelRect rect, uint8_t color) {
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.width, canvas.width);
    const int y1 = std::min(rect.y + rect.height, canvas.height);
    if (x0 >= x1 || y0 >= y1) return;
    // Only the low four bits count, so a number past 15 wraps round the palette instead of reading
    // beyond it.
    const Rgb rgb = kVgaPalette[color & 15u];
    uint8_t* first = pixelAt(canvas, x0, y0);
    const int step = canvas.pixelBytes;
    for (int x = 0; x < x1 - x0; ++x) {
        first[step * x] = rgb.r;
        first[step * x + 1] = rgb.g;
        first[step * x + 2] = rgb.b;
    }
    // Further rows are copies of the first (the alpha bytes between too, which are alike).
    const auto rowBytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(step);
    for (int y = y0 + 1; y < y1; ++y) std::memcpy(pixelAt(canvas, x0, y), first, rowBytes);
}

void clearCanvas(const Rgb24Canvas& canvas, uint8_t color) {
    fillRect(canvas, {0, 0, canvas.width, canvas.height}, color);
}

void drawLine(const Rgb24Canvas& canvas, int x0, int y0, int x1, int y1, uint8_t color) {
    const Rgb rgb = kVgaPalette[color & 15u];
    if (x0 == x1) {
        if (x0 < 0 || x0 >= canvas.width) return;
        const int top = std::max(std::min(y0, y1), 0);
        const int bottom = std::min(std::max(y0, y1), canvas.height - 1);
        for (int y = top; y <= bottom; ++y) putPixel(canvas, x0, y, rgb);
        return;
    }
    // Bresenham's, integer steps along the longer axis.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The error weighs progress along the two axes. From (0, 0) to (3, 1) it starts at 3 - 1 = 2,
    // and the pixels set are (0, 0), (1, 0), (2, 1) and (3, 1).
    int error = dx + dy;
    for (;;) {
        putPixel(canvas, x0, y0, rgb);
        if (x0 == x1 && y0 == y1) return;
        // Both tests use the value from before either step, so one pass can move along both axes,
        // a diagonal step.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void drawSmoothPolyline(const Rgb24Canvas& canvas, PixelRect clip, std::span<const int> xs,
                        std::span<const int> ys, int widthPx, uint8_t color) {
    const int x0 = std::max(clip.x, 0), y0 = std::max(clip.y, 0);
    const int x1 = std::min(clip.x + clip.width, canvas.width),
              y1 = std::min(clip.y + clip.height, canvas.height);
    const size_t n = std::min(xs.size(), ys.size());
    if (x0 >= x1 || y0 >= y1 || n == 0) return;
    // Each piece as a stroke of half width r about its segment: a pixel whose middle lies d from
    // the segment is covered r + 1/2 - d of the way (clamped), by single IEEE operations. Column by
    // column, the pieces that reach it (the points go left to right), each pixel blended once
    // with the most any of them covers it.
    const float r = 0.5F * static_cast<float>(widthPx);
    // Rows and columns farther than that from a piece lie at least r + 1/2 from it.
    const int reach = widthPx / 2;
    const Rgb rgb = kVgaPalette[color & 15u];
    const auto covered = [&](size_t i, int x, int y) {
        const size_t j = i + 1 < n ? i + 1 : i;
        const float dx = static_cast<float>(xs[j] - xs[i]), dy = static_cast<float>(ys[j] - ys[i]);
        const float px = static_cast<float>(x - xs[i]), py = static_cast<float>(y - ys[i]);
        const float length2 = dx * dx + dy * dy;
        // t is the nearest point's place along the piece, held to 0 to 1 so that the ends are
        // round; a piece of no length, or a single point, gives a dot.
        const float t = length2 > 0.0F ? std::clamp((px * dx + py * dy) / length2, 0.0F, 1.0F) : 0.0F;
        const float ex = px - t * dx, ey = py - t * dy;
        // For a width of 2, r is 1: a pixel on the segment is covered fully, one at distance 1 by
        // half and one at 1.5 or more not at all.
        return std::clamp(r + 0.5F - std::sqrt(ex * ex + ey * ey), 0.0F, 1.0F);
    };
    const size_t pieces = n > 1 ? n - 1 : 1;
    // The column's coverage, row by row from y0, each row's valid in the column it was set in.
    std::array<uint8_t, 2160> coverage{};
    std::array<int, 2160> setIn{};
    if (y1 - y0 > static_cast<int>(coverage.size())) return;
    // A column number below the first one drawn, so no row counts as set before a piece reaches
    // it. Stamping rows with their column saves clearing the coverage for every column.
    setIn.fill(x0 - reach - 1);
    size_t first = 0; // the first piece that may reach the column
    // first only moves on: as xs never falls, a piece whose right end lies more than reach behind
    // this column cannot touch a later one.
    for (int x = std::max(x0, xs[0] - reach); x < std::min(x1, xs[n - 1] + reach + 1); ++x) {
        while (first < pieces && std::max(xs[first], xs[std::min(first + 1, n - 1)]) + reach < x) ++first;
        int top = y1, bottom = y0 - 1;
        for (size_t i = first; i < pieces && std::min(xs[i], xs[std::min(i + 1, n - 1)]) - reach <= x; ++i) {
            const int a = ys[i], b = ys[std::min(i + 1, n - 1)];
            const int from = std::max(std::min(a, b) - reach, y0),
                      to = std::min(std::max(a, b) + reach, y1 - 1);
            for (int y = from; y <= to; ++y) {
                const auto c = static_cast<uint8_t>(covered(i, x, y) * 255.0F + 0.5F);
                const auto row = static_cast<size_t>(y - y0);
                // The larger coverage, not the sum, so that a joint where two pieces overlap is no
                // heavier than the rest of the line.
                coverage[row] = setIn[row] == x ? std::max(coverage[row], c) : c;
                setIn[row] = x;
            }
            top = std::min(top, from);
            bottom = std::max(bottom, to);
        }
        for (int y = top; y <= bottom; ++y) {
            const auto row = static_cast<size_t>(y - y0);
            // Rows between two pieces' spans lie within top to bottom yet may hold an earlier
            // column's value; the stamp tells them apart.
            const unsigned c = setIn[row] == x ? coverage[row] : 0u;
            if (c == 0) continue;
            uint8_t* p = pixelAt(canvas, x, y);
            // Adding 127 rounds to the nearest. Coverage 255 gives the colour exactly; a component
            // of 170 at coverage 128 over 0 gives (21760 + 127) / 255 = 85.
            p[0] = static_cast<uint8_t>((p[0] * (255u - c) + rgb.r * c + 127u) / 255u);
            p[1] = static_cast<uint8_t>((p[1] * (255u - c) + rgb.g * c + 127u) / 255u);
            p[2] = static_cast<uint8_t>((p[2] * (255u - c) + rgb.b * c + 127u) / 255u);
        }
    }
}

void drawFrame(const Rgb24Canvas& canvas, PixelRect rect, uint8_t color) {
    if (rect.width <= 0 || rect.height <= 0) return;
    fillRect(canvas, {rect.x, rect.y, rect.width, 1}, color);
    fillRect(canvas, {rect.x, rect.y + rect.height - 1, rect.width, 1}, color);
    fillRect(canvas, {rect.x, rect.y, 1, rect.height}, color);
    fillRect(canvas, {rect.x + rect.width - 1, rect.y, 1, rect.height}, color);
}

void drawText(const Rgb24Canvas& canvas, int x, int y, const TextRun& run, int scale, int maxWidthPx) {
    const std::array<uint8_t, 2048>& glyphs = romFontGlyphs();
    const int cell = kGlyphPixels * scale;
    // Whole characters only: at scale 2 a cell is 16 pixels, so 100 pixels hold 6. A width below
    // one cell, or a negative one, gives no characters. The scale must be at least 1, as the cell
    // divides here.
    const int fits = maxWidthPx / cell;
    const int count = std::min(run.length, fits);
    for (int i = 0; i < count; ++i) {
        const auto code = static_cast<uint8_t>(run.chars[static_cast<size_t>(i)]);
        const uint8_t* glyph = &glyphs[static_cast<size_t>(code) * kGlyphPixels];
        const uint8_t color = run.colors[static_cast<size_t>(i)];
        const Rgb rgb = kVgaPalette[color & 15u];
        const int left = x + i * cell;
        const int step = canvas.pixelBytes;
        const bool inside = left >= 0 && y >= 0 && left + cell <= canvas.width && y + cell <= canvas.height;
        for (int row = 0; row < kGlyphPixels; ++row) {
            const uint8_t bits = glyph[row];
            if (bits == 0) continue;
            if (inside) {
                // The common case, without a check a pixel: each lit pixel a scale x scale block.
                for (int dy = 0; dy < scale; ++dy) {
                    uint8_t* p = pixelAt(canvas, left, y + row * scale + dy);
                    for (int column = 0; column < kGlyphPixels; ++column) {
                        // The top bit is the leftmost pixel. Both branches move p on by a whole
                        // font pixel, which keeps the columns in step.
                        if ((bits & (0x80u >> column)) == 0) {
                            p += step * scale;
                            continue;
                        }
                        for (int dx = 0; dx < scale; ++dx, p += step) {
                            p[0] = rgb.r;
                            p[1] = rgb.g;
                            p[2] = rgb.b;
                        }
                    }
                }
                continue;
            }
            for (int column = 0; column < kGlyphPixels; ++column) {
                if ((bits & (0x80u >> column)) == 0) continue;
                // For a character across the canvas's edge, fillRect cuts each block, so the part
                // inside still shows.
                fillRect(canvas, {left + column * scale, y + row * scale, scale, scale}, color);
            }
        }
    }
}

} // namespace gm
