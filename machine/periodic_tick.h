// The program's periodic tick: the handler it hooks onto the timer interrupt. The interrupt only
// counts; every interruptCount of them while enabled marks the handler due, and the handler
// runs later, at a safe point of the one flow of control, never inside itself. Due-ness is one
// flag, not a count, so a handler that runs late is not run again to catch up.
#pragma once

namespace gm {

class TickHandler {
  public:
    virtual ~TickHandler() = default;
    virtual void onTick() = 0;
};

struct PeriodicTick {
    TickHandler* handler = nullptr;
    int interruptCount = 0;
    int counted = 0;
    bool enabled = false;
    bool due = false;
    bool running = false;

    void onInterrupt() {
        if (!enabled || handler == nullptr) return;
        if (++counted >= interruptCount) {
            counted = 0;
            due = true;
        }
    }
};

} // namespace gm
