// The screen state and text output: screen switches that also reset the drawing and text
// state, clearing, positioned text and the program end.
#include <algorithm>

#include "machine/machine.h"

namespace gm {

void Machine::resetTextState(int16_t columns, int16_t rows) {
    screen_.columns = columns;
    screen_.rows = rows;
    screen_.windowTop = 1;
    // The window stops one row above the bottom, so with 25 rows it ends at 24 and clearScreen
    // leaves the last row's text in place.
    screen_.windowBottom = static_cast<int16_t>(rows - 1);
    screen_.cursorRow = 1;
    screen_.cursorColumn = 1;
}

// Selecting the kind that is already active changes nothing: the picture, colour and cursor all
// stay. Otherwise the mode is set first and the text state then follows it.
void Machine::selectScreen(ScreenKind kind) {
    if (kind == screen_.kind) return;
    if (kind == ScreenKind::Graphics) {
        setMode(VideoMode::Graphics320x200);
        screen_.kind = ScreenKind::Graphics;
        screen_.foreground = 15;
        resetTextState(40, 25); // the graphics screen's text grid is 40 x 25
    } else {
        // A 25-row colour text screen as wide as the previous screen's text grid.
        const int16_t columns = screen_.columns == 40 ? 40 : 80;
        // The width was read before resetTextState overwrites it; coming from the graphics
        // screen's 40-column grid, this picks Text40x25.
        setMode(columns == 40 ? VideoMode::Text40x25 : VideoMode::Text80x25);
        screen_.kind = ScreenKind::Text;
        screen_.foreground = 7;
        resetTextState(columns, 25);
    }
    safePoint();
}

// Requests are forced to one of three sizes: 40 x 50 becomes 80 x 50, and 132 x 43 becomes 80 x
// 25. Unlike selectScreen, this sets the mode even when the size is unchanged, and it keeps the
// foreground colour.
void Machine::setTextSize(int16_t columns, int16_t rows) {
    if (rows == 50) {
        setTextMode80x50();
        columns = 80;
    } else {
        setMode(columns == 40 ? VideoMode::Text40x25 : VideoMode::Text80x25);
        columns = columns == 40 ? 40 : 80;
        rows = 25;
    }
    screen_.kind = ScreenKind::Text;
    resetTextState(columns, rows);
    safePoint();
}

void Machine::setForeground(int16_t colour) { screen_.foreground = colour; }

void Machine::clearScreen() {
    ++counters_.clearScreens;
    VgaState& vga = board_.vga();
    if (screen_.kind == ScreenKind::Graphics) {
        std::fill_n(vga.graphicsMemory.begin(), kGraphicsBytes, uint8_t{0});
    } else {
        // Only the low four bits of the colour are used, which leaves the background and blink
        // bits of the attribute at zero.
        const auto attribute = static_cast<uint8_t>(screen_.foreground & 0x0F);
        for (int row = screen_.windowTop; row <= screen_.windowBottom; ++row) {
            for (int column = 0; column < screen_.columns; ++column) {
                // Each cell takes two bytes, character then attribute, and rows count from 1 while
                // columns here count from 0. Row 2, column 0 of an 80-column screen is at byte
                // 160.
                const size_t at = 2 * (static_cast<size_t>(row - 1) * static_cast<size_t>(screen_.columns) +
                                       static_cast<size_t>(column));
                if (at + 1 >= vga.textMemory.size()) break;
                vga.textMemory[at] = ' ';
                vga.textMemory[at + 1] = attribute;
            }
        }
    }
    screen_.cursorRow = 1;
    screen_.cursorColumn = 1;
}

// The colour stays in force for later output, including the attribute clearScreen fills with. The
// cursor moves to the start of the next row even when the position lies outside the grid and
// nothing is drawn; it neither scrolls nor stops at the last row.
void Machine::printAt(int16_t row, int16_t column, int16_t colour, std::string_view text) {
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
    setForeground(colour);
    const auto attribute = static_cast<uint8_t>(screen_.foreground & 0x0F);
    VgaState& vga = board_.vga();
    if (row >= 1 && row <= screen_.rows && column >= 1) {
        // Text that would run past the row's end is cut there.
        const size_t rowStart = static_cast<size_t>(row - 1) * static_cast<size_t>(screen_.columns);
        for (size_t i = 0; i < text.size(); ++i) {
            const size_t col = static_cast<size_t>(column - 1) + i;
            // At column 79 of 80, "ABCD" leaves only "AB" on the screen.
            if (col >= static_cast<size_t>(screen_.columns)) break;
            const size_t at = 2 * (rowStart + col);
            vga.textMemory[at] = static_cast<uint8_t>(text[i]);
            vga.textMemory[at + 1] = attribute;
        }
    }
    screen_.cursorRow = static_cast<int16_t>(row + 1);
    screen_.cursorColumn = 1;
}

// Does not return: it leaves by throwing ProgramEnded with 0. If the mode is still the starting
// one, no mode is set, so the last text stays visible; otherwise the mode is restored before the
// throw.
void Machine::endProgram() {
    if (board_.vga().mode != startMode_) {
        setMode(startMode_);
        screen_.kind = ScreenKind::Text;
        resetTextState(static_cast<int16_t>(textColumns(startMode_)),
                       static_cast<int16_t>(textRows(startMode_)));
    }
    throw ProgramEnded{0};
}

} // namespace gm
