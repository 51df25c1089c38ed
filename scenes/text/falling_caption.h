// A one-line caption dropped onto whatever the 80 x 50 text screen shows, one letter at a time:
// each letter falls from row 0 to row 25, one row per retrace, and the cells it passes are put
// back behind it. The space bar cuts the caption short.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace gm {

// Letters start at column 40 - length div 2 and land on row 25, 25 retraces each. Returns when
// the last letter has landed, or as soon as a space bar press seen after a fall step has been
// released (that letter stays where it was, the rest are not drawn).
void dropCaption(Machine& machine, std::string_view text, uint8_t colour);

} // namespace gm
