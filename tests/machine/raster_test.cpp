/*
 * Draws lines, boxes and single pixels on a graphics screen and compares the set of lit pixels
 * with a hand-written or computed set. The fixture selects the graphics screen once, and its
 * helpers draw, collect the non-zero pixels and clear the screen again, so many cases can share
 * one machine. Lines are checked in three ways: against listed pixels, against an independent
 * formula, and against the on-screen line that a clipped one should equal.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "machine/raster.h"

namespace gm {
namespace {

using Pixels = std::set<std::pair<int, int>>;

class RasterTest : public ::testing::Test {
  protected:
    RasterTest() { machine.selectScreen(ScreenKind::Graphics); }

    uint8_t at(int x, int y) { return machine.frameBuffer()[static_cast<size_t>(y * 320 + x)]; }

    // Every pixel that is not colour 0, then the screen cleared again.
    Pixels takeLit() {
        // A shape drawn in colour 0 would not show up here. Without the clear at the end, pixels
        // of one case would count in the next.
        Pixels lit;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (at(x, y) != 0) lit.insert({x, y});
        machine.clearScreen();
        return lit;
    }

    Pixels line(int x1, int y1, int x2, int y2, uint16_t style = kSolidStyle) {
        drawLine(machine, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                 static_cast<int16_t>(y2), 15, style);
        return takeLit();
    }

    NullHost host;
    Machine machine{host};
};

Pixels row(int x1, int x2, int y) {
    Pixels p;
    for (int x = x1; x <= x2; ++x) p.insert({x, y});
    return p;
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    uint16_t style;
    Pixels expected;
};

TEST_F(RasterTest, LinesDrawTheirPixels) {
    const Pixels fourByOne{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    // At x = 2 the exact y is 0.2 and stays on row 0; at x = 3 it is 0.3 and moves to row 1. In
    // the 4 by 1 line y is already 0.25 at x = 1, which is enough to move.
    Pixels tenByOne = row(0, 2, 0);
    tenByOne.merge(row(3, 10, 1));
    // Style bits are used from bit 15 down, starting at the left end whichever way the line is
    // given. A000h has bits 15 and 13 set, so pixels 0 and 2 of the slope are lit.
    const std::vector<LineCase> cases = {
        {"shallow, left to right", 0, 0, 4, 1, kSolidStyle, fourByOne},
        {"shallow, right to left", 4, 1, 0, 0, kSolidStyle, fourByOne},
        {"quarter-pixel step", 0, 0, 10, 1, kSolidStyle, tenByOne},
        {"45 degrees", 0, 0, 3, 3, kSolidStyle, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep, upwards", 1, 3, 0, 0, kSolidStyle, {{0, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {"vertical", 5, 7, 5, 4, kSolidStyle, {{5, 4}, {5, 5}, {5, 6}, {5, 7}}},
        {"single point", 9, 9, 9, 9, kSolidStyle, {{9, 9}}},
        {"solid horizontal run", 300, 199, 319, 199, kSolidStyle, row(300, 319, 199)},
        {"style FF00h", 0, 0, 15, 0, 0xFF00, row(0, 7, 0)},
        {"style FF00h, right to left", 15, 0, 0, 0, 0xFF00, row(0, 7, 0)},
        {"style repeats every 16", 0, 0, 40, 0, 0x8000, {{0, 0}, {16, 0}, {32, 0}}},
        {"style on a slope", 0, 0, 3, 3, 0xA000, {{0, 0}, {2, 2}}},
        {"style 0", 0, 0, 15, 0, 0, {}},
        {"both ends left of the screen", -20, 3, -1, 150, kSolidStyle, {}},
        {"both ends below the screen", 10, 200, 300, 250, kSolidStyle, {}},
        {"clipped at the right edge", 317, 0, 400, 0, kSolidStyle, row(317, 319, 0)},
    };
    for (const LineCase& c : cases) EXPECT_EQ(line(c.x1, c.y1, c.x2, c.y2, c.style), c.expected) << c.name;
}

TEST_F(RasterTest, GlyphRowStyleSetsExactlyTheBitsOfItsByte) {
    for (int b : {0x00, 0x01, 0x80, 0x3C, 0xA5, 0xFF}) {
        Pixels expected;
        for (int i = 0; i < 8; ++i)
            if ((b >> (7 - i)) & 1) expected.insert({40 + i, 20});
        // The glyph byte becomes the high half of the style, and a run of eight pixels uses just
        // those bits. 3Ch lights x = 42 to 45.
        EXPECT_EQ(line(40, 20, 47, 20, static_cast<uint16_t>(b * 256)), expected) << "byte " << b;
    }
}

struct ClipCase {
    int x1, y1, x2, y2;     // the line as given
    int cx1, cy1, cx2, cy2; // the on-screen line it is drawn as
};

TEST_F(RasterTest, ClippedLinesAreDrawnBetweenTheirEdgePoints) {
    // In the first case y changes by 10 over 20 columns, so ten columns in, at x = 0, it is 5 + 5
    // = 10. In the last, nine rows down to 199 shift x by 9 * 10 / 40 = 2.25, giving 52.
    const std::vector<ClipCase> cases = {
        {-10, 5, 10, 15, 0, 10, 10, 15},
        {10, 15, -10, 5, 0, 10, 10, 15},
        {-10, 0, 330, 17, 0, 1, 319, 16},
        // The first end point outside is moved first, so the rounding at the edges depends on the
        // direction the line is given in.
        {330, 17, -10, 0, 0, 0, 319, 16},
        {100, -48, 120, 20, 114, 0, 120, 20}, // above the top, as wireframe edges are
        {50, 190, 60, 230, 52, 199, 50, 190}, // below the bottom, steep
    };
    // Both sides go through drawLine, so a difference points at the clipping and not at the pixel
    // rule.
    for (const ClipCase& c : cases)
        EXPECT_EQ(line(c.x1, c.y1, c.x2, c.y2), line(c.cx1, c.cy1, c.cx2, c.cy2))
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
}

// The pixel rule in closed form: the minor coordinate moves on once the exact line is a quarter
// pixel past the previous row or column.
Pixels quarterPixelLine(int x1, int y1, int x2, int y2) {
    // Going from left to right gives the same pixels for both directions of a line. Vertical lines
    // are not swapped; sy carries their direction.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1, dy = y2 - y1, sy = dy < 0 ? -1 : 1, ady = std::abs(dy);
    Pixels p;
    if (ady < dx) {
        // This is floor(exact + 3/4), which steps up once the exact offset reaches 1/4. No operand
        // of the division is negative, so integer division really rounds down; sy puts the sign
        // back afterwards.
        for (int j = 0; j <= dx; ++j) p.insert({x1 + j, y1 + sy * ((4 * ady * j + 3 * dx) / (4 * dx))});
    } else {
        // ady can be 0 here just for a single point, where dx is 0 too; the check avoids a
        // division by zero.
        for (int j = 0; j <= ady; ++j)
            p.insert({x1 + (ady == 0 ? 0 : (4 * dx * j + 3 * ady) / (4 * ady)), y1 + sy * j});
    }
    return p;
}

TEST_F(RasterTest, OnScreenLinesFollowTheQuarterPixelRule) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xs(0, 319), ys(0, 199);
    for (int i = 0; i < 400; ++i) {
        const int x1 = xs(random), y1 = ys(random), x2 = xs(random), y2 = ys(random);
        ASSERT_EQ(line(x1, y1, x2, y2), quarterPixelLine(x1, y1, x2, y2))
            << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}

TEST_F(RasterTest, LinesFarOffTheScreenTouchOnlyTheScreen) {
    std::mt19937 random(11);
    // The first range spans int16_t, where the difference of two coordinates may not fit 16 bits.
    // The second stays nearer the screen, so lines cross its edges more often.
    std::uniform_int_distribution<int> any(-32768, 32767), near(-400, 700);
    for (int i = 0; i < 20000; ++i) {
        auto& d = i % 2 == 0 ? any : near;
        drawLine(machine, static_cast<int16_t>(d(random)), static_cast<int16_t>(d(random)),
                 static_cast<int16_t>(d(random)), static_cast<int16_t>(d(random)), 15, kSolidStyle);
    }
    const auto& memory = machine.board().vga().graphicsMemory;
    for (size_t i = kGraphicsBytes; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0) << "offset " << i;
}

TEST_F(RasterTest, ColourMinusOneIsTheForeground) {
    machine.setForeground(200);
    drawLine(machine, 0, 0, 0, 0, kForegroundColour, kSolidStyle);
    fillBox(machine, 1, 0, 1, 0, kForegroundColour);
    setPixel(machine, 2, 0, kForegroundColour);
    EXPECT_EQ(at(0, 0), 200);
    EXPECT_EQ(at(1, 0), 200);
    EXPECT_EQ(at(2, 0), 200);
}

struct BoxCase {
    const char* name;
    int x1, y1, x2, y2;
    int left, top, right, bottom; // expected filled rectangle; left > right for none
};

TEST_F(RasterTest, BoxesAreOrderedAndClamped) {
    // Clamping the corners alone would not do: x from -20 to -1 would collapse to column 0 and
    // light it, while the expected result is an empty box.
    const std::vector<BoxCase> cases = {
        {"in order", 10, 20, 12, 23, 10, 20, 12, 23},
        {"corners swapped", 12, 23, 10, 20, 10, 20, 12, 23},
        {"one column", 156, 96, 156, 105, 156, 96, 156, 105},
        {"past the left and top", -4, -9, 3, 2, 0, 0, 3, 2},
        {"past the right and bottom", 316, 190, 400, 300, 316, 190, 319, 199},
        {"wholly left", -20, 5, -1, 9, 1, 0, 0, 0},
        {"wholly below", 5, 200, 9, 210, 1, 0, 0, 0},
    };
    for (const BoxCase& c : cases) {
        fillBox(machine, static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                static_cast<int16_t>(c.y2), 9);
        Pixels expected;
        for (int y = c.top; y <= c.bottom && c.left <= c.right; ++y) expected.merge(row(c.left, c.right, y));
        EXPECT_EQ(takeLit(), expected) << c.name;
    }
}

TEST_F(RasterTest, PixelsOffTheScreenAreIgnored) {
    // A bare offset of y * 320 + x would put (320, 0) on the first pixel of row 1.
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-32768, 32767}})
        setPixel(machine, static_cast<int16_t>(x), static_cast<int16_t>(y), 15);
    EXPECT_EQ(takeLit(), Pixels{});
    setPixel(machine, 319, 199, 15);
    EXPECT_EQ(takeLit(), (Pixels{{319, 199}}));
}

} // namespace
} // namespace gm
