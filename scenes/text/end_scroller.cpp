/*
 * Scrolls the credit list up the text screen by lowering one number, scrollPosition, and redrawing
 * the screen from it. endScroller sets the state up once, then alternates a space bar test with
 * scrollStep. The callback after a full cycle runs before the next test, so a press made there
 * ends the scene without another step.
 */
#include "scenes/text/end_scroller.h"

namespace gm {

namespace {

// Each attribute colour j shows the DAC entry its palette register selects; that entry becomes
// grey level 4j.
void setGreyRamp(Machine& machine) {
    for (int16_t j = 0; j < 16; ++j) {
        const int16_t entry = machine.readPaletteRegister(j);
        const auto level = static_cast<int16_t>(4 * j);
        machine.setDacColor(entry, level, level, level);
    }
}

} // namespace

// Rows 23 and 24 both reach 15 (from 14.72 and 15.36), the highest attribute colour; row 48 gives
// 0, black in the grey ramp.
int16_t rowColour(int16_t row) { return roundToInt((row <= 23 ? row : kScrollRows - row) * 0.64); }

int16_t creditColumn(size_t length) { return roundToInt(40.0 - static_cast<double>(length) / 2.0); }

void setUpScroller(Machine& machine, ScrollerState& state) {
    setGreyRamp(machine);
    fillCreditLines(state.creditLines);
    state.lineCount = kCreditLineCount;
    state.scrollPosition = static_cast<int16_t>(state.lineCount + kScrollRows);
}

void printCredits(Machine& machine, const ScrollerState& state) {
    machine.clearScreen();
    int16_t k = state.scrollPosition;
    for (int16_t row = 1; row <= kScrollRows; ++row) {
        // At the start position 107, row 48 looks up index 60, past the list, so the screen is
        // blank; the first line, index 58, enters at position 105.
        if (k >= 0 && k < state.lineCount) {
            const std::string_view line = state.creditLines[static_cast<size_t>(k)];
            machine.printAt(row, creditColumn(line.size()), rowColour(row), line);
        }
        --k;
    }
}

bool scrollStep(Machine& machine, ScrollerState& state) {
    for (int i = 0; i < kRetracesPerScrollStep; ++i) machine.waitRetrace();
    printCredits(machine, state);
    if (--state.scrollPosition == 0) {
        state.scrollPosition = static_cast<int16_t>(state.lineCount + kScrollRows);
        return true;
    }
    return false;
}

void endScroller(Machine& machine, ShowEvents& events, ScrollerState& state) {
    setUpScroller(machine, state);
    for (;;) {
        if (machine.spaceHeld()) return;
        if (scrollStep(machine, state)) events.scrollerCycleDone(machine);
    }
}

} // namespace gm
