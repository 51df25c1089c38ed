/*
 * Decides at each poll whether the show goes on; the stop time and signals are checked first, so
 * no key is delivered once either has ended it.
 */
#include "host/common/show_control.h"

#include <algorithm>

#include "host/common/stop_signals.h"

namespace gm {

ShowControl::ShowControl(std::optional<Ticks> until, const std::vector<KeyPress>& keys)
    : until_(until), keys_(keys) {}

bool ShowControl::poll(Ticks now, KeyboardController& keyboard) {
    if (!beforeStop(now) || stopSignal() != 0) return false;
    keys_.deliverDue(now, keyboard);
    return !keys_.escapePressed();
}

Ticks ShowControl::endTime(Ticks machineEnd) const {
    return until_ ? std::min(machineEnd, *until_) : machineEnd;
}

} // namespace gm
