// The last scene: credits and greetings rising through the 80 x 50 text screen in a grey ramp,
// brightest in the middle rows, repeating until the space bar ends the show. Rows and columns
// are counted from 1, as printAt takes them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/machine.h"
#include "scenes/show_events.h"
#include "scenes/text/credit_lines.h"

namespace gm {

struct ScrollerState {
    std::array<std::string_view, kCreditLineCount> creditLines{}; // back to front
    int16_t lineCount = 0;
    int16_t scrollPosition = 0; // the index row 1 shows, 107 down to 1
};

inline constexpr int16_t kScrollRows = 48;
inline constexpr int kRetracesPerScrollStep = 16;

// Colour of a row 1 to 48: r * 0.64 above row 24, (48 - r) * 0.64 from it on, rounded.
int16_t rowColour(int16_t row);
// Column that centres a line of this many characters: 40 - length / 2, halves to even.
int16_t creditColumn(size_t length);

// Grey ramp, list and start position.
void setUpScroller(Machine& machine, ScrollerState& state);
// One step after the space bar check: the 16-retrace wait, the screen redrawn, the list moved up
// one row. Returns true when this step closed a cycle (position 1 just shown).
bool scrollStep(Machine& machine, ScrollerState& state);
// The screen of the current position: cleared, then rows 1 to 48 printed.
void printCredits(Machine& machine, const ScrollerState& state);

// Returns as soon as it finds the space bar held at the start of a step, without waiting for
// the release. Tells `events` each time the list has been shown once.
void endScroller(Machine& machine, ShowEvents& events, ScrollerState& state);

} // namespace gm
