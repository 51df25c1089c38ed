/*
 * Checks the caption drawing pixel by pixel against glyphs rebuilt from the machine's font. The
 * fixture paints the whole screen in one colour, so that cleared, inked and untouched pixels can
 * be told apart, and the tests compare sets of coordinates per colour. The number of random values
 * drawn is checked as well, since each character's height depends on its place in that sequence.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine/raster.h"
#include "scenes/graphics/caption_writer.h"

namespace gm {
namespace {

using Pixels = std::set<std::pair<int, int>>;

constexpr uint8_t kPaint = 5; // what the screen holds before a caption is drawn
constexpr int16_t kInk = 245;

class CaptionWriterTest : public ::testing::Test {
  protected:
    CaptionWriterTest() {
        machine.selectScreen(ScreenKind::Graphics);
        machine.locateRomFont();
        fillBox(machine, 0, 0, 319, 199, kPaint);
    }

    uint8_t at(int x, int y) { return machine.frameBuffer()[static_cast<size_t>(y * 320 + x)]; }

    // Collects the whole screen, so a stray pixel outside the expected area fails the comparison
    // too.
    Pixels withColour(uint8_t colour) {
        Pixels p;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (at(x, y) == colour) p.insert({x, y});
        return p;
    }

    Pixels glyph(uint8_t code, int x, int y) {
        Pixels p;
        // The highest bit of a font row is its leftmost pixel: a row of 0x80 sets only column x.
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                if ((machine.fontRow(code, r) >> (7 - k)) & 1) p.insert({x + k, y + r});
        return p;
    }

    // The glyph pixels of `text` drawn from column `left`, each letter with its top at its row.
    Pixels expectedCaption(std::string_view text, int left, const std::vector<int>& rows) {
        Pixels p;
        for (size_t i = 0; i < text.size(); ++i)
            p.merge(glyph(static_cast<uint8_t>(text[i]), left + 8 * static_cast<int>(i), rows.at(i)));
        return p;
    }

    NullHost host;
    Machine machine{host};
};

// Both corners are included, so box(156, 96, 156, 105) is one column of 10 pixels.
Pixels box(int left, int top, int right, int bottom) {
    Pixels p;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) p.insert({x, y});
    return p;
}

TEST_F(CaptionWriterTest, EmptyTextClearsOnlyColumn156) {
    drawCaption(machine, "", kInk);
    EXPECT_EQ(withColour(0), box(156, 96, 156, 105));
    EXPECT_EQ(machine.random().drawn, 0u);
}

TEST_F(CaptionWriterTest, SpaceClearsItsCellAndTakesOneRandomValue) {
    drawCaption(machine, " ", kInk);
    // The band spans 4 columns per character on either side of 156, both ends included: 152 to 160
    // for one character.
    EXPECT_EQ(withColour(0), box(152, 96, 160, 105));
    EXPECT_EQ(machine.random().drawn, 1u);
}

// The second frame's letters take the generator's values 12 to 22: 0.41403, 0.86262, 0.79048,
// 0.37354, 0.96195, 0.87145, 0.05624, 0.94956, 0.36402, 0.52487 and 0.76711; a letter's top row
// is 96 + 2 x its value, rounded. Eleven letters start at 156 - 44 = 112.
TEST_F(CaptionWriterTest, BandHoldsOnlyThisFramesGlyphs) {
    const std::string_view text = "GRAVEL MOON";
    drawCaption(machine, text, kInk);
    drawCaption(machine, text, kInk);
    // The first value gives 96 + 0.83, row 97. The seventh belongs to the space, which inks
    // nothing but still uses up a value and needs its entry. Row 98 is the lowest top possible,
    // and its glyph ends on the band's last row, 105.
    const Pixels ink = expectedCaption(text, 112, {97, 98, 98, 97, 98, 98, 96, 98, 97, 97, 98});
    EXPECT_EQ(withColour(static_cast<uint8_t>(kInk)), ink);
    Pixels cleared = box(112, 96, 200, 105);
    for (const auto& p : ink) cleared.erase(p);
    EXPECT_EQ(withColour(0), cleared);
    EXPECT_EQ(machine.random().drawn, 2 * text.size());
}

TEST_F(CaptionWriterTest, GlyphsAreTheirFontBytes) {
    // Codes 128 and 219 lie in the upper half of the character set, where a code treated as a
    // signed byte would go negative.
    for (int code : {65, 128, 219}) {
        fillBox(machine, 0, 0, 319, 199, 0);
        drawGlyph(machine, static_cast<uint8_t>(code), 0, 0, 15);
        EXPECT_EQ(withColour(15), glyph(static_cast<uint8_t>(code), 0, 0)) << "code " << code;
        EXPECT_EQ(withColour(0).size(), 64000 - glyph(static_cast<uint8_t>(code), 0, 0).size());
    }
}

TEST_F(CaptionWriterTest, GlyphLeavesItsUnsetPixels) {
    drawGlyph(machine, 65, 10, 10, 15);
    Pixels untouched = box(10, 10, 17, 17);
    for (const auto& p : glyph(65, 10, 10)) untouched.erase(p);
    for (const auto& [x, y] : untouched) EXPECT_EQ(at(x, y), kPaint) << x << "," << y;
}

TEST_F(CaptionWriterTest, FortyCharactersReachFromTheLeftEdgeTo316) {
    drawCaption(machine, std::string(40, ' '), kInk);
    // Forty characters would start at 156 - 160 = -4, so the cleared band is expected to be cut
    // off at column 0, while its right end is still 156 + 160 = 316.
    EXPECT_EQ(withColour(0), box(0, 96, 316, 105));
}

} // namespace
} // namespace gm
