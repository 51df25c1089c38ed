#include "scenes/text/end_scroller.h"

namespace gm {

void endScroller(Machine& machine, ShowEvents& events) {
    constexpr int kCycleRetraces = 107 * 16;
    for (;;) {
        for (int i = 0; i < kCycleRetraces; ++i) {
            if (machine.spaceHeld()) return;
            machine.waitRetrace();
        }
        events.scrollerCycleDone(machine);
    }
}

} // namespace gm
