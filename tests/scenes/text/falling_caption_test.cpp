#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "scenes/text/falling_caption.h"
#include "scenes/text/text_cell.h"
#include "scripted_host.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

using Page = std::array<uint8_t, kTextMemoryBytes>;

constexpr int16_t kLandingRow = 25;

// An 80 x 50 screen where every cell differs from its neighbours in character and attribute
// (blink bit included), so a cell put back wrongly shows.
class FallingCaption : public ::testing::Test {
  protected:
    FallingCaption() : machine(host) {
        machine.setTextMode80x50();
        for (int16_t y = 0; y < kTextRows; ++y)
            for (int16_t x = 0; x < kTextColumns; ++x)
                writeCell(machine, x, y, static_cast<uint8_t>(1 + (7 * x + 13 * y) % 250),
                          static_cast<uint8_t>(3 * x + 5 * y + 1));
        original = machine.board().vga().textMemory;
    }

    static void put(Page& page, int column, int row, char c, uint8_t attribute) {
        const size_t at = 2 * static_cast<size_t>(kTextColumns * row + column);
        page[at] = static_cast<uint8_t>(c);
        page[at + 1] = attribute;
    }

    ScriptedHost host;
    Machine machine;
    Page original{};
};

struct CaptionCase {
    const char* name;
    std::string text;
    int16_t firstColumn;
    uint8_t colour;
};

class CaptionPlacement : public FallingCaption, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionPlacement, LandsOnRow25AndLeavesEverythingElseAsItWas) {
    const CaptionCase& c = GetParam();
    dropCaption(machine, c.text, c.colour);

    Page expected = original;
    for (size_t i = 0; i < c.text.size(); ++i)
        put(expected, c.firstColumn + static_cast<int>(i), kLandingRow, c.text[i], c.colour);
    EXPECT_EQ(machine.board().vga().textMemory, expected);
    EXPECT_EQ(machine.counters().retraceWaits, 25 * static_cast<int64_t>(c.text.size()));
}

INSTANTIATE_TEST_SUITE_P(Texts, CaptionPlacement,
                         ::testing::Values(CaptionCase{"FullCaption", "We have entered text mode.", 27, 14},
                                           CaptionCase{"OddLength", "ABCDE", 38, 14},
                                           CaptionCase{"EvenLength", "ABCD", 38, 14},
                                           CaptionCase{"OneLetterOtherColour", "A", 40, 0x9C},
                                           CaptionCase{"Empty", "", 40, 14},
                                           CaptionCase{"FullWidth", std::string(80, '#'), 0, 0x1F}),
                         CaseName());

// At every edge the screen shows the landed letters, the one falling letter on the row it
// reached in the previous fall step, and the original cells everywhere else.
TEST_F(FallingCaption, EachFrameShowsOneFallingLetterOverRestoredCells) {
    const std::string text = "Hi x";
    const int16_t first = 38;
    int checked = 0;
    host.onFrame = [&](const FrameView& frame) {
        const int64_t step = frame.number - 1;
        const size_t letter = static_cast<size_t>(step / 25);
        const int row = static_cast<int>(step % 25); // drawn in the previous step; none at 0
        Page expected = original;
        for (size_t i = 0; i < letter; ++i)
            put(expected, first + static_cast<int>(i), kLandingRow, text[i], 14);
        if (row > 0) put(expected, first + static_cast<int>(letter), row, text[letter], 14);
        ASSERT_EQ(frame.vga->textMemory, expected) << "edge " << frame.number;
        ++checked;
    };
    dropCaption(machine, text, 14);
    EXPECT_EQ(checked, 100);
}

struct TapCase {
    const char* name;
    int64_t pressEdge;
    int64_t releaseEdge;
    size_t landedLetters;
    int fallingRow; // where the interrupted letter stays
};

class CaptionTap : public FallingCaption, public ::testing::WithParamInterface<TapCase> {};

// The bar is read after the letter is drawn; the call returns once it is released.
TEST_P(CaptionTap, LeavesLandedLettersAndTheFallingOneWhereItWas) {
    const TapCase& c = GetParam();
    const std::string text = "We have entered text mode.";
    host.tapSpace(c.pressEdge, c.releaseEdge);
    dropCaption(machine, text, 14);

    Page expected = original;
    for (size_t i = 0; i < c.landedLetters; ++i)
        put(expected, 27 + static_cast<int>(i), kLandingRow, text[i], 14);
    put(expected, 27 + static_cast<int>(c.landedLetters), c.fallingRow, text[c.landedLetters], 14);
    EXPECT_EQ(machine.board().vga().textMemory, expected);
    EXPECT_EQ(machine.counters().retraceWaits, c.pressEdge);
    EXPECT_EQ(host.edge(), c.releaseEdge);
    EXPECT_FALSE(machine.spaceHeld());
}

INSTANTIATE_TEST_SUITE_P(Presses, CaptionTap,
                         ::testing::Values(TapCase{"FirstStepOfFirstLetter", 1, 2, 0, 1},
                                           TapCase{"ThirdLetterFirstRow", 51, 55, 2, 1},
                                           TapCase{"ThirdLetterMidFall", 60, 63, 2, 10},
                                           TapCase{"ThirdLetterJustLanded", 75, 90, 2, 25},
                                           TapCase{"LastLetterLastStep", 650, 651, 25, 25}),
                         CaseName());

// A text wider than the screen starts left of column 0; cells before the text page are not
// touched, and the rest falls as the adapter's linear page lays it out.
TEST_F(FallingCaption, TextWiderThanTheScreenStaysInsideTheTextPage) {
    const auto before = machine.board().vga();
    dropCaption(machine, std::string(100, 'Z'), 14);
    EXPECT_EQ(machine.board().vga().graphicsMemory, before.graphicsMemory);
    EXPECT_EQ(readCell(machine, 0, kLandingRow), (TextCell{'Z', 14}));
    EXPECT_EQ(readCell(machine, -1, 0), TextCell{});
}

} // namespace
} // namespace gm
