// The credits rising through the 80 x 50 text screen until the space bar ends the show.
// Stand-in until the scene is drawn: it waits a scroll cycle at a time until the space bar.
#pragma once

#include "machine/machine.h"
#include "scenes/show_events.h"

namespace gm {

void endScroller(Machine& machine, ShowEvents& events);

} // namespace gm
