/*
 * Holds the work done at each retrace edge, with one log taking scripted and typed keys alike.
 */
#include "host/control/show_control.h"

#include <algorithm>

#include "host/common/stop_signals.h"

namespace gm {

ShowControl::ShowControl(std::optional<Ticks> until, const std::vector<KeyPress>& keys,
                         const std::vector<KeyEvent>& typed)
    : until_(until), keys_(keys, typed) {}

bool ShowControl::poll(Ticks now, KeyboardController& keyboard) {
    // Checked first, so an edge at which the show has ended delivers and logs no key.
    if (!beforeStop(now) || stopSignal() != 0) return false;
    log_.frameShown(now);
    keys_.deliverDue(now, keyboard, &log_);
    return !keys_.escapePressed();
}

void ShowControl::sendKey(Ticks now, KeyboardController& keyboard, ScanCode key, bool pressed) {
    // Qualified, because the member of the same name hides the free function.
    gm::sendKey(keyboard, key, pressed);
    log_.note(now, key, pressed);
}

Ticks ShowControl::endTime(Ticks machineEnd) const {
    return until_ ? std::min(machineEnd, *until_) : machineEnd;
}

} // namespace gm
