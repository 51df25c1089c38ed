/*
 * Checks the operations a program calls on Machine, along with two number helpers: mode and
 * palette changes, text output, key state, the ROM font and program end. The fixture gives each
 * test a new machine; a test performs an operation and reads the effect back from text cells, DAC
 * bytes or the screen() record. Where a test switches mode, it does so before placing cells or
 * colours, because a switch reloads the palette and can change the column count used to address
 * cells.
 */
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace gm {
namespace {

TEST(Numeric, FirstRandomValuesAndStates) {
    RandomGenerator random;
    const struct {
        float value;
        uint32_t state;
    } expected[] = {{0.70554751f, 0xB49EC3}, {0.53342402f, 0x888E7A}, {0.57951862f, 0x945B55}};
    // One generator runs through the whole table, so the order of the rows matters. The value is
    // the new 24-bit state divided by 2^24: B49EC3h is 11837123, and 11837123 / 16777216 is about
    // 0.705548.
    for (const auto& e : expected) {
        EXPECT_FLOAT_EQ(random.next(), e.value);
        EXPECT_EQ(random.state, e.state);
    }
}

TEST(Numeric, RoundToIntTiesGoToEven) {
    // 2.5 goes down to 2 and 3.5 up to 4, since ties pick the even neighbour. -1.6 gives -2, which
    // tells rounding from truncation.
    const struct {
        double value;
        int16_t expected;
    } cases[] = {{2.5, 2},  {3.5, 4}, {15.5, 16}, {40.96, 41}, {-2.5, -2},   {-3.5, -4},
                 {-0.4, 0}, {0.5, 0}, {1.5, 2},   {-1.6, -2},  {279.4, 279}, {25.6, 26}};
    for (const auto& c : cases) EXPECT_EQ(roundToInt(c.value), c.expected) << c.value;
}

class MachineTest : public ::testing::Test {
  protected:
    NullHost host;
    Machine machine{host};

    uint8_t cellChar(int column, int row) {
        // Column and row count from 0 here, while printAt counts from 1. The current column count
        // is used, so a cell's address depends on the text size in force.
        return machine.textCells()[static_cast<size_t>(2 * (row * machine.screen().columns + column))];
    }
    uint8_t cellAttr(int column, int row) {
        return machine.textCells()[static_cast<size_t>(2 * (row * machine.screen().columns + column) + 1)];
    }
    std::array<uint8_t, 3> dacEntry(int i) const {
        const auto& dac = machine.board().vga().dac;
        const auto at = 3 * static_cast<size_t>(i);
        // Returned by value, so a saved entry keeps its old colour when a later mode switch
        // rewrites the DAC.
        return {dac[at], dac[at + 1], dac[at + 2]};
    }
};

TEST_F(MachineTest, PaletteEntryIsLostAtTheNextModeSwitch) {
    machine.setGraphicsMode();
    const auto before = dacEntry(9);
    machine.setDacColor(9, 1, 2, 3);
    EXPECT_EQ(dacEntry(9), (std::array<uint8_t, 3>{1, 2, 3}));
    machine.setGraphicsMode();
    EXPECT_EQ(dacEntry(9), before);
    machine.setTextMode80x50();
    machine.setDacColor(20, 0, 63, 0);
    machine.setTextMode80x50();
    // Entry 20 is where text colour 6 points in the default attribute palette, so its default is
    // the same brown that graphics mode has at entry 6.
    EXPECT_EQ(dacEntry(20), (std::array<uint8_t, 3>{42, 21, 0}));
}

TEST_F(MachineTest, DefaultAttributePaletteOfTheTextModes) {
    machine.setTextMode80x50();
    const int16_t expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int16_t r = 0; r < 16; ++r) EXPECT_EQ(machine.readPaletteRegister(r), expected[r]);
}

TEST_F(MachineTest, GraphicsDefaultPaletteFollowsTheBiosRule) {
    machine.setGraphicsMode();
    // Entries 16 to 31 are greys. From 32 on come wheels of 24 hues, starting at blue: 36 is
    // magenta, 40 red, 44 yellow, 48 green, 52 cyan, and 55 the last step. Three wheels of falling
    // saturation make a block of 72, so the darker blocks start at 32 + 72 = 104 and 104 + 72 =
    // 176. That ends at 247, and the entries from 248 on are black.
    const struct {
        int entry;
        std::array<uint8_t, 3> rgb;
    } cases[] = {{0, {0, 0, 0}},      {6, {42, 21, 0}},    {15, {63, 63, 63}}, {16, {0, 0, 0}},
                 {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},   {33, {16, 0, 63}},
                 {34, {31, 0, 63}},   {35, {47, 0, 63}},   {36, {63, 0, 63}},  {37, {63, 0, 47}},
                 {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},   {52, {0, 63, 63}},
                 {55, {0, 16, 63}},   {56, {31, 31, 63}},  {81, {49, 45, 63}}, {104, {0, 0, 28}},
                 {105, {7, 0, 28}},   {129, {17, 14, 28}}, {176, {0, 0, 16}},  {226, {13, 11, 16}},
                 {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}}};
    for (const auto& c : cases) EXPECT_EQ(dacEntry(c.entry), c.rgb) << "entry " << c.entry;
}

TEST_F(MachineTest, SelectScreenRules) {
    // Text right after text does nothing.
    const int64_t sets = machine.counters().modeSets;
    // The count of mode sets shows that the call was skipped; the mode itself would look the same
    // after a repeated switch.
    machine.selectScreen(ScreenKind::Text);
    EXPECT_EQ(machine.counters().modeSets, sets);

    machine.selectScreen(ScreenKind::Graphics);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Graphics320x200);
    EXPECT_EQ(machine.screen().foreground, 15);

    // After graphics, text keeps the graphics screen's 40-column width until setTextSize.
    machine.selectScreen(ScreenKind::Text);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text40x25);
    EXPECT_EQ(machine.screen().columns, 40);
    EXPECT_EQ(machine.screen().rows, 25);
    EXPECT_EQ(machine.screen().foreground, 7);
    machine.setTextSize(80, 50);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x50);
    EXPECT_EQ(machine.screen().columns, 80);
    // With 50 rows the window ends at 49, so the last row stays outside it. The clearScreen test
    // relies on this.
    EXPECT_EQ(machine.screen().windowBottom, 49);
    EXPECT_EQ(machine.screen().foreground, 7);
}

TEST_F(MachineTest, DirectModeSwitchesLeaveTheScreenKind) {
    // The mode setters change the hardware mode but not the kind recorded in screen(), which
    // follows selectScreen. The two can therefore disagree, as both halves of this test show.
    machine.setGraphicsMode();
    EXPECT_EQ(machine.screen().kind, ScreenKind::Text);
    machine.selectScreen(ScreenKind::Graphics);
    machine.setTextMode80x50();
    EXPECT_EQ(machine.screen().kind, ScreenKind::Graphics);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x50);
}

TEST_F(MachineTest, ClearScreenLeavesRowFiftyAndPrintAtWritesWithTheColour) {
    machine.setTextSize(80, 50);
    machine.printAt(1, 1, 9, "x"); // mark something that clearScreen must wipe
    auto cells = machine.textCells();
    // Index 49 is row 50 counted from 1, just below the text window. Its character and attribute
    // must both survive the clear, while index 48 is still wiped.
    cells[2 * (49 * 80 + 3)] = 'Z';
    cells[2 * (49 * 80 + 3) + 1] = 0x1E;
    machine.setForeground(3);
    machine.clearScreen();
    EXPECT_EQ(cellChar(0, 0), ' ');
    EXPECT_EQ(cellAttr(0, 0), 3);
    EXPECT_EQ(cellChar(79, 48), ' ');
    EXPECT_EQ(cellChar(3, 49), 'Z');
    EXPECT_EQ(cellAttr(3, 49), 0x1E);

    // Row 47, column 29 is cell (28, 46) counted from 0, and the three letters fill columns 28 to
    // 30. Afterwards the cursor is at the start of the next row, and the given colour stays on as
    // the foreground.
    machine.printAt(47, 29, 1, "You");
    EXPECT_EQ(cellChar(28, 46), 'Y');
    EXPECT_EQ(cellChar(30, 46), 'u');
    EXPECT_EQ(cellAttr(29, 46), 1);
    EXPECT_EQ(machine.screen().cursorRow, 48);
    EXPECT_EQ(machine.screen().cursorColumn, 1);
    EXPECT_EQ(machine.screen().foreground, 1);
}

TEST_F(MachineTest, GraphicsClearScreenBlanksEveryPixel) {
    machine.selectScreen(ScreenKind::Graphics);
    auto fb = machine.frameBuffer();
    fb[0] = 7;
    // 320 * 200 = 64000 pixels, so 63999 is the last one on the screen.
    fb[63999] = 9;
    machine.clearScreen();
    EXPECT_EQ(fb[0], 0);
    EXPECT_EQ(fb[63999], 0);
}

TEST_F(MachineTest, SpaceHeldFollowsTheLastScanCode) {
    // The steps share one machine, and the last code decides. 2Dh, another key going down, makes
    // the bar read as released; B9h is 39h with the release bit 80h added.
    const struct {
        uint8_t code;
        bool held;
    } sequence[] = {{0x39, true},  {0x39, true}, {0x2D, false}, {0x39, true},
                    {0xAD, false}, {0x39, true}, {0xB9, false}};
    for (const auto& s : sequence) {
        machine.board().keyEvent(s.code);
        EXPECT_EQ(machine.spaceHeld(), s.held) << int(s.code);
    }
}

TEST_F(MachineTest, RomFontHalvesAreFoundThroughTheirLocations) {
    machine.locateRomFont();
    EXPECT_EQ(machine.romFontLocation().lowSegment, 0xF000);
    EXPECT_EQ(machine.romFontLocation().lowOffset, 0xFA6E);
    const auto& glyphs = romFontGlyphs();
    // 127 and 128 are neighbours on either side of the split between the two halves of the font,
    // so a wrong location for either half shows up.
    for (int code : {0, 65, 127, 128, 176, 219, 255})
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(machine.fontRow(code, row), glyphs[static_cast<size_t>(code * 8 + row)]);
    // The shade characters cover a quarter, half and three quarters of the cell; the block all.
    const struct { int code, pixels; } shades[] = {{176, 16}, {177, 32}, {178, 48}, {219, 64}};
    // A glyph has 8 * 8 = 64 pixels, so a quarter is 16 set bits over its eight rows.
    for (const auto& s : shades) {
        int count = 0;
        for (int row = 0; row < 8; ++row) count += __builtin_popcount(machine.fontRow(s.code, row));
        EXPECT_EQ(count, s.pixels) << s.code;
    }
}

TEST_F(MachineTest, EndProgramRestoresTheStartMode) {
    machine.setTextSize(80, 50);
    // Caught by hand so that the exit code can be checked, and so that the mode can be read after
    // the exception has left endProgram.
    try {
        machine.endProgram();
        FAIL() << "endProgram returned";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.exitCode, 0);
    }
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x25);
}

} // namespace
} // namespace gm
