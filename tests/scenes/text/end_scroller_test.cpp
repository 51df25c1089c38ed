#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "scenes/text/end_scroller.h"
#include "scripted_host.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

using Page = std::array<uint8_t, kTextMemoryBytes>;

TEST(ScrollerRules, RowColourRisesToTheMiddleAndFades) {
    const std::vector<int16_t> expected = {
        1,  1,  2,  3,  3,  4,  4,  5,  6,  6,  7,  8,  // rows 1 to 12
        8,  9,  10, 10, 11, 12, 12, 13, 13, 14, 15, 15, // 13 to 24
        15, 14, 13, 13, 12, 12, 11, 10, 10, 9,  8,  8,  // 25 to 36
        7,  6,  6,  5,  4,  4,  3,  3,  2,  1,  1,  0,  // 37 to 48
    };
    for (int16_t row = 1; row <= 48; ++row)
        EXPECT_EQ(rowColour(row), expected[static_cast<size_t>(row - 1)]) << "row " << row;
}

// 40 - length / 2, a half going to the even column.
TEST(ScrollerRules, ColumnCentresWithHalvesToEven) {
    const std::vector<std::pair<size_t, int16_t>> cases = {
        {3, 38}, {17, 32}, {41, 20}, {22, 29}, {32, 24}, {15, 32}, {1, 40}, {49, 16}, {2, 39},
    };
    for (const auto& [length, column] : cases) EXPECT_EQ(creditColumn(length), column) << length;
}

// Presses space at the end of the given cycle and notes when each cycle ended.
class CycleEvents : public ShowEvents {
  public:
    CycleEvents(ScriptedHost& h, int pressAfter) : host(h), pressAfterCycle(pressAfter) {}
    void scrollerCycleDone(Machine& machine) override {
        cycleEndEdges.push_back(host.edge());
        if (static_cast<int>(cycleEndEdges.size()) == pressAfterCycle) machine.board().keyEvent(kScanSpace);
    }
    ScriptedHost& host;
    int pressAfterCycle;
    std::vector<int64_t> cycleEndEdges;
};

// The screen as the driver leaves it for the scroller.
class EndScroller : public ::testing::Test {
  protected:
    EndScroller() : machine(host) {
        machine.selectScreen(ScreenKind::Text);
        machine.setTextSize(80, 50);
        fillCreditLines(lines);
    }

    // The page step s (from 1) prints: it stands from edge 16 s + 1 on.
    void keepStep(int step) { host.keepTextAt(16 * step + 1); }
    const Page& step(int s) const { return host.textAt(16 * s + 1); }

    static std::string rowText(const Page& page, int row) {
        std::string text;
        for (int column = 0; column < 80; ++column)
            text += static_cast<char>(page[2 * static_cast<size_t>(80 * (row - 1) + column)]);
        return text;
    }
    static uint8_t attributeAt(const Page& page, int row, int column) {
        return page[2 * static_cast<size_t>(80 * (row - 1) + column - 1) + 1];
    }

    ScriptedHost host;
    Machine machine;
    ScrollerState state;
    std::array<std::string_view, kCreditLineCount> lines{};
};

struct LineCase {
    int step;
    int row;
    int column;
    std::string_view text;
    uint8_t colour;
};

TEST_F(EndScroller, LinesStandWhereTheirStepPutsThem) {
    const std::vector<LineCase> cases = {
        {4, 47, 29, "You have been watching", 1},
        {4, 48, 38, "---", 0},
        {5, 47, 38, "---", 1},
        {5, 46, 29, "You have been watching", 1},
        {28, 23, 29, "You have been watching", 15},
        {50, 1, 29, "You have been watching", 1},
        {61, 1, 20, "Quell Sound System v1.3 by Tarn-Vey / MOC", 1},
        {63, 1, 24, "Greetings in alphabetical order:", 1},
        {107, 1, creditColumn(lines[1].size()), lines[1], 1},
        {107, 2, creditColumn(lines[0].size()), lines[0], 1},
        {107 + 4, 47, 29, "You have been watching", 1},
    };
    for (const LineCase& c : cases) keepStep(c.step);
    CycleEvents events(host, 2);
    endScroller(machine, events, state);

    for (const LineCase& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " row " + std::to_string(c.row));
        std::string expected(80, ' ');
        expected.replace(static_cast<size_t>(c.column - 1), c.text.size(), c.text);
        EXPECT_EQ(rowText(step(c.step), c.row), expected);
        for (size_t i = 0; i < c.text.size(); ++i)
            EXPECT_EQ(attributeAt(step(c.step), c.row, c.column + static_cast<int>(i)), c.colour);
    }
}

// At position P = 108 - step, row r shows index P - r + 1 when it lies in 0 to 58; rows 49 and
// 50 stay blank, the first two steps of a cycle are empty.
TEST_F(EndScroller, EveryRowOfAStepFollowsTheScrollPosition) {
    const std::vector<int> steps = {1, 2, 3, 30, 58, 90, 107, 108, 109};
    for (int s : steps) keepStep(s);
    CycleEvents events(host, 2);
    endScroller(machine, events, state);

    for (int s : steps) {
        const int position = 108 - (s - 1) % 107 - 1;
        for (int row = 1; row <= 50; ++row) {
            std::string expected(80, ' ');
            const int index = position - row + 1;
            if (row <= 48 && index >= 0 && index < kCreditLineCount) {
                const std::string_view line = lines[static_cast<size_t>(index)];
                expected.replace(static_cast<size_t>(creditColumn(line.size()) - 1), line.size(), line);
            }
            ASSERT_EQ(rowText(step(s), row), expected) << "step " << s << " row " << row;
        }
    }
}

TEST_F(EndScroller, CycleIs107StepsOf16Retraces) {
    CycleEvents events(host, 2);
    endScroller(machine, events, state);
    EXPECT_EQ(events.cycleEndEdges, (std::vector<int64_t>{107 * 16, 214 * 16}));
    EXPECT_EQ(machine.counters().retraceWaits, 214 * 16);
    EXPECT_EQ(machine.counters().clearScreens, 214);
    EXPECT_EQ(state.scrollPosition, 107);
}

struct SpaceCase {
    const char* name;
    int64_t press;
    int64_t release; // 0: held
    int steps;       // steps run before the scroller returns
};

class EndScrollerSpace : public EndScroller, public ::testing::WithParamInterface<SpaceCase> {};

// The bar is read once per step, before the wait; the scroller returns at the first read after
// the press, even when the key was let go during the wait (the keyboard holds the release back
// until that read), and a held bar is still held then.
TEST_P(EndScrollerSpace, IsSampledOncePerStepBeforeTheWait) {
    const SpaceCase& c = GetParam();
    host.keyAt(c.press, kScanSpace);
    if (c.release != 0) host.keyAt(c.release, kScanSpace | kBreakBit);
    CycleEvents events(host, 1);
    endScroller(machine, events, state);
    EXPECT_EQ(machine.counters().retraceWaits, 16 * c.steps);
    EXPECT_EQ(machine.counters().clearScreens, c.steps);
    EXPECT_EQ(machine.spaceHeld(), c.release == 0);
}

INSTANTIATE_TEST_SUITE_P(Presses, EndScrollerSpace,
                         ::testing::Values(SpaceCase{"TapWithinOneWait", 20, 25, 2},
                                           SpaceCase{"ReleasedOnTheLastEdgeOfAWait", 33, 48, 3},
                                           SpaceCase{"HeldFromTheThirdWait", 40, 0, 3},
                                           SpaceCase{"PressedOnTheLastEdgeOfAWait", 48, 0, 3},
                                           SpaceCase{"PressedOnTheFirstEdge", 1, 0, 1}),
                         CaseName());

// Held as the scroller starts: nothing printed, no wait, but the grey ramp is set.
TEST_F(EndScroller, SpaceHeldAtTheStartEndsItBeforeAnythingIsPrinted) {
    const Page before = machine.board().vga().textMemory;
    machine.board().keyEvent(kScanSpace);
    CycleEvents events(host, 1);
    endScroller(machine, events, state);
    EXPECT_EQ(machine.counters().retraceWaits, 0);
    EXPECT_EQ(machine.counters().clearScreens, 0);
    EXPECT_EQ(machine.board().vga().textMemory, before);
    EXPECT_TRUE(events.cycleEndEdges.empty());

    const auto& dac = machine.board().vga().dac;
    const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int j = 0; j < 16; ++j)
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(dac[3 * static_cast<size_t>(entries[j]) + k], 4 * j) << j;
    const auto defaults = defaultDac(VideoMode::Text80x50);
    for (size_t k = 3 * 6; k < 3 * 7; ++k) EXPECT_EQ(dac[k], defaults[k]);
}

} // namespace
} // namespace gm
