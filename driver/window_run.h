// The show in a window: one run after another on the same window, a new one after every seek.
#pragma once

#include "host/window/window_host.h"
#include "machine/fm/fm_cores.h"

namespace gm {

// Plays the show in `window` until it ends, the viewer leaves or a stop signal comes, each run
// on a machine of its own with a chip of `fmCore`; then finishes the window. Gives the show's
// exit code (that of the last run).
int playInWindow(WindowHost& window, FmCore fmCore);

} // namespace gm
