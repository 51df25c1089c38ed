// Keeps the virtual clock in step with a monotonic wall clock for the window: each retrace
// edge is shown at its own wall time (origin + show time), so the music keeps its tempo
// whatever the display's refresh rate. When the host has fallen behind by more than a limit
// (the window was dragged, the machine was busy) the origin moves up to now instead: the show
// pauses briefly rather than racing to catch up.
// Pure arithmetic on times passed in; the host reads the clock and sleeps.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace gm {

inline constexpr int64_t kMaxLagNs = 100'000'000; // 100 ms

class WallClockPacer {
  public:
    explicit WallClockPacer(int64_t maxLagNs = kMaxLagNs) : maxLagNs_(maxLagNs) {}

    // The wall time (ns) at which the edge at virtual time `edge` is due, given the wall clock
    // reads `wallNowNs`. The first call ties the clocks together. The host sleeps until the
    // returned time when it lies ahead.
    int64_t dueTime(Ticks edge, int64_t wallNowNs);

    int64_t rebases() const { return rebases_; }

  private:
    static int64_t ticksToNs(Ticks t);

    int64_t maxLagNs_;
    bool started_ = false;
    int64_t originNs_ = 0; // wall time of virtual time zero
    int64_t rebases_ = 0;
};

} // namespace gm
