#include "machine/raster.h"

#include <algorithm>

namespace gm {

namespace {

constexpr int kRowBytes = 320;

// Outcode bits of a point against the clipping rectangle; the lowest set bit picks the edge a
// point outside is moved to first.
constexpr unsigned kLeftOf = 1u << 0;
constexpr unsigned kRightOf = 1u << 1;
constexpr unsigned kAbove = 1u << 2;
constexpr unsigned kBelow = 1u << 3;

unsigned outcode(int x, int y) {
    unsigned code = 0;
    if (x < kClipLeft) code |= kLeftOf;
    if (x > kClipRight) code |= kRightOf;
    if (y < kClipTop) code |= kAbove;
    if (y > kClipBottom) code |= kBelow;
    return code;
}

uint8_t resolveColour(const Machine& machine, int16_t colour) {
    return static_cast<uint8_t>(colour == kForegroundColour ? machine.screen().foreground : colour);
}

// Where the line from (major o, minor o) to (major q, minor q) meets major = edge, on the minor
// axis: the quotient part exactly, the remainder part rounded with halves going up for a
// non-negative w and down for a negative one. All intermediates in 32 bits, exact for any pair
// of 16-bit points.
int crossing(int edge, int majorO, int minorO, int majorQ, int minorQ) {
    const int32_t t = edge - majorO;
    const int32_t delta = majorQ - majorO; // never 0: the two points lie on opposite sides of edge
    const int32_t d = minorQ - minorO;
    const int32_t q = d / delta;
    const int32_t r = d % delta;
    const int32_t w = static_cast<int32_t>(int64_t{2} * r * t / delta);
    const int32_t h = w >= 0 ? (w + 1) >> 1 : w >> 1;
    return minorO + q * t + h;
}

// Moves both end points inside the clipping rectangle along the line; false when no part of the
// line lies inside it.
bool clipLine(int& x1, int& y1, int& x2, int& y2) {
    unsigned code1 = outcode(x1, y1);
    unsigned code2 = outcode(x2, y2);
    for (;;) {
        if ((code1 | code2) == 0) return true;
        if ((code1 & code2) != 0) return false;
        const bool first = code1 != 0;
        int& xo = first ? x1 : x2;
        int& yo = first ? y1 : y2;
        const int xq = first ? x2 : x1;
        const int yq = first ? y2 : y1;
        const unsigned code = first ? code1 : code2;
        if ((code & kLeftOf) != 0) {
            yo = crossing(kClipLeft, xo, yo, xq, yq);
            xo = kClipLeft;
        } else if ((code & kRightOf) != 0) {
            yo = crossing(kClipRight, xo, yo, xq, yq);
            xo = kClipRight;
        } else if ((code & kAbove) != 0) {
            xo = crossing(kClipTop, yo, xo, yq, xq);
            yo = kClipTop;
        } else {
            xo = crossing(kClipBottom, yo, xo, yq, xq);
            yo = kClipBottom;
        }
        (first ? code1 : code2) = outcode(xo, yo);
    }
}

} // namespace

void drawLine(Machine& machine, int16_t x1In, int16_t y1In, int16_t x2In, int16_t y2In, int16_t colour,
              uint16_t style) {
    const uint8_t value = resolveColour(machine, colour);
    int x1 = x1In, y1 = y1In, x2 = x2In, y2 = y2In;
    if (!clipLine(x1, y1, x2, y2)) return;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    uint8_t* const pixels = machine.frameBuffer().data();
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    if (dy == 0 && style == kSolidStyle) {
        std::fill_n(pixels + y1 * kRowBytes + x1, dx + 1, value);
        return;
    }
    if (style == 0) return;

    const int absDy = dy < 0 ? -dy : dy;
    const int rowStep = dy < 0 ? -kRowBytes : kRowBytes;
    // Major and minor steps through the frame buffer, and the error term that moves the minor
    // coordinate on once the exact line is a quarter pixel past the previous row or column.
    const bool xMajor = absDy < dx;
    const int major = xMajor ? dx : absDy;
    const int minor = xMajor ? absDy : dx;
    const int majorStep = xMajor ? 1 : rowStep;
    const int bothStep = 1 + rowStep;
    const int errorKeep = 4 * minor;
    const int errorMove = 4 * (minor - major);
    int error = 4 * minor - major;

    uint8_t* at = pixels + y1 * kRowBytes + x1;
    uint16_t bit = 0x8000;
    for (int j = 0; j <= major; ++j) {
        if ((style & bit) != 0) *at = value;
        bit = bit == 1 ? uint16_t{0x8000} : static_cast<uint16_t>(bit >> 1);
        if (error < 0) {
            error += errorKeep;
            at += majorStep;
        } else {
            error += errorMove;
            at += bothStep;
        }
    }
}

void fillBox(Machine& machine, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t value = resolveColour(machine, colour);
    const int left = std::max<int>(std::min(x1, x2), kClipLeft);
    const int right = std::min<int>(std::max(x1, x2), kClipRight);
    const int top = std::max<int>(std::min(y1, y2), kClipTop);
    const int bottom = std::min<int>(std::max(y1, y2), kClipBottom);
    if (left > right || top > bottom) return;
    uint8_t* const pixels = machine.frameBuffer().data();
    for (int y = top; y <= bottom; ++y) std::fill_n(pixels + y * kRowBytes + left, right - left + 1, value);
}

void setPixel(Machine& machine, int16_t x, int16_t y, int16_t colour) {
    if (x < kClipLeft || x > kClipRight || y < kClipTop || y > kClipBottom) return;
    machine.frameBuffer()[static_cast<size_t>(y * kRowBytes + x)] = resolveColour(machine, colour);
}

} // namespace gm
