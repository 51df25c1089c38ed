/*
 * Checks how the VGA state turns into a picture of palette indexes, and how two such pictures are
 * compared. The fixture drives a whole Machine: a test sets a mode, writes character cells or a
 * colour into it, calls scan() to render the present state into one reused frame, and reads pixels
 * back. The frame changes only through scan(), so each change needs another call before it can be
 * seen. The last test needs no machine and compares frames it fills by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "machine/board/scanout.h"
#include "machine/machine.h"

namespace gm {
namespace {

class ScanoutTest : public ::testing::Test {
  protected:
    // Declared before the machine, which is built on a reference to it and so must be destroyed
    // first.
    NullHost host;
    Machine machine{host};
    std::unique_ptr<IndexedFrame> frame = std::make_unique<IndexedFrame>();

    void put(int column, int row, uint8_t code, uint8_t attribute) {
        auto cells = machine.textCells();
        // Two bytes a cell, code then attribute, with a fixed stride of 80 columns: column 3, row
        // 2 is byte 326. In a 40-column mode this would hit the wrong cell.
        const auto at = static_cast<size_t>(2 * (row * 80 + column));
        cells[at] = code;
        cells[at + 1] = attribute;
    }
    // The default frame number lies in the half of the blink cycle where the foreground shows.
    void scan(int64_t frameNumber = 1) {
        scanOut(FrameView{frameNumber, machine.board().now(), &machine.board().vga()}, *frame);
    }
    uint8_t pixel(int x, int y) const { return frame->pixels[static_cast<size_t>(y * frame->width + x)]; }
};

TEST_F(ScanoutTest, TextFrameSizes) {
    const struct {
        void (*setUp)(Machine&);
        int width, height;
        bool text;
    } cases[] = {
        {[](Machine& m) { m.setTextMode80x50(); }, 720, 400, true},
        {[](Machine& m) { m.setTextSize(80, 25); }, 720, 400, true},
        {[](Machine& m) {
             m.selectScreen(ScreenKind::Graphics);
             m.selectScreen(ScreenKind::Text);
         },
         360, 400, true},
        {[](Machine& m) { m.setGraphicsMode(); }, 320, 200, false},
    };
    for (const auto& c : cases) {
        c.setUp(machine);
        scan();
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_EQ(frame->text, c.text);
    }
}

TEST_F(ScanoutTest, NinthColumnRepeatsOnlyForLineGraphics) {
    machine.setTextMode80x50();
    // Full block (DBh) lies in the line-graphics range; light shade (B0h) and code 'A' do not.
    const struct {
        uint8_t code;
        bool repeats;
    } cases[] = {{0xDB, true}, {0xC4, true}, {0xDF, true}, {0xBF, false}, {0xE0, false}, {0xB0, false}};
    // BFh and E0h lie just outside the range and DFh is its last code, so a bound off by one shows
    // here.
    for (const auto& c : cases) {
        put(0, 0, c.code, 0x0F); // white on black
        scan();
        const uint8_t fg = machine.board().vga().attributePalette[15];
        const uint8_t bg = machine.board().vga().attributePalette[0];
        for (int line = 0; line < 8; ++line) {
            const bool eighthSet = pixel(7, line) == fg;
            // A repeating glyph still gets background on lines where its own eighth pixel is
            // clear.
            const uint8_t expected = c.repeats && eighthSet ? fg : bg;
            EXPECT_EQ(pixel(8, line), expected) << std::hex << int(c.code) << " line " << line;
        }
    }
}

TEST_F(ScanoutTest, TextPixelsUseTheAttributePaletteAndFont) {
    machine.setTextMode80x50();
    machine.locateRomFont();
    put(3, 2, 'A', 0x1E); // yellow on blue
    scan();
    const auto& pal = machine.board().vga().attributePalette;
    for (int line = 0; line < 8; ++line)
        for (int x = 0; x < 8; ++x) {
            // Bit 7 of a font row is the leftmost pixel. Cells are nine pixels wide, so column 3
            // starts at x = 27.
            const bool set = (machine.fontRow('A', line) & (0x80 >> x)) != 0;
            EXPECT_EQ(pixel(3 * 9 + x, 2 * 8 + line), set ? pal[14] : pal[1]);
        }
}

TEST_F(ScanoutTest, AttributeBitSevenBlinksTheForeground) {
    machine.setTextMode80x50();
    put(0, 0, 0xDB, 0x8C); // blinking red block on black
    const uint8_t red = machine.board().vga().attributePalette[12];
    const uint8_t black = machine.board().vga().attributePalette[0];
    scan(1);
    EXPECT_EQ(pixel(0, 0), red);
    scan(kBlinkHalfPeriodFrames);
    EXPECT_EQ(pixel(0, 0), black);
    scan(2 * kBlinkHalfPeriodFrames);
    EXPECT_EQ(pixel(0, 0), red);
}

TEST_F(ScanoutTest, PaletteIsWidenedToEightBits) {
    machine.setGraphicsMode();
    machine.setDacColor(1, 63, 31, 1);
    scan();
    // Entry 1 starts at byte 3. The top two of six bits refill the low end: 31 gives 124 + 1,
    // where a plain shift would stop at 124.
    EXPECT_EQ(frame->palette[3], 255);
    EXPECT_EQ(frame->palette[4], 125);
    EXPECT_EQ(frame->palette[5], 4);
}

// A repeat of the last picture is told from a change anywhere: the first, a middle and the last
// pixel (whatever the eight-byte steps), the palette, the size.
TEST(SamePicture, TellsAChangeAnywhereFromARepeat) {
    auto a = std::make_unique<IndexedFrame>();
    a->width = 321; // a row not a whole number of steps long
    a->height = 3;
    for (size_t i = 0; i < 321 * 3; ++i) a->pixels[i] = static_cast<uint8_t>(i * 7);
    const auto copy = [&a] {
        auto b = std::make_unique<IndexedFrame>();
        copyPicture(*a, *b);
        return b;
    };
    EXPECT_TRUE(samePicture(*a, *copy()));
    for (const size_t at : {size_t{0}, size_t{480}, size_t{321 * 3 - 1}}) {
        auto b = copy();
        b->pixels[at] ^= 1;
        EXPECT_FALSE(samePicture(*a, *b)) << "pixel " << at;
    }
    auto b = copy();
    b->palette[767] ^= 1;
    EXPECT_FALSE(samePicture(*a, *b)) << "the palette";
    b = copy();
    // The picture has 963 bytes; a comparison rounded up to whole eight-byte steps would read 968
    // and see this change.
    b->pixels[321 * 3] ^= 1; // past the picture: no part of it
    EXPECT_TRUE(samePicture(*a, *b));
    b = copy();
    b->width = 320;
    EXPECT_FALSE(samePicture(*a, *b)) << "the size";
}

} // namespace
} // namespace gm
