// Shared wait of the stand-in scenes: as many retraces as the scene's full run, or until the
// space bar, then (for the first four scenes) until the bar is released.
#pragma once

#include "machine/machine.h"

namespace gm {

inline void waitFramesOrSpace(Machine& machine, int retraces, bool waitForRelease) {
    int count = 0;
    while (!machine.spaceHeld() && count < retraces) {
        machine.waitRetrace();
        ++count;
    }
    if (waitForRelease)
        while (machine.spaceHeld()) {
        }
}

} // namespace gm
