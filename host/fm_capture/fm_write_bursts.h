// Groups FM register writes into bursts for the capture files. The player writes a tick's
// registers within about a millisecond and ticks lie about 20 ms apart; a capture stores each
// burst at the time of its first write with no wait inside it, so no player drops a short wait
// and every wait between bursts is whole. Both capture formats use the same bursts, so they
// hold the same writes at the same times to their resolution.
#pragma once

#include "machine/board/clock.h"

namespace gm {

// A write less than this after the previous one belongs to the same burst.
inline constexpr Ticks kFmBurstGapTicks = kCrystalHz / 1000 + 1;

class FmWriteBursts {
  public:
    // The time at which a capture stores a write made at time t (times never go back).
    Ticks stamp(Ticks t) {
        if (!any_ || t - last_ >= kFmBurstGapTicks) burstStart_ = t;
        any_ = true;
        last_ = t;
        return burstStart_;
    }

  private:
    bool any_ = false;
    Ticks last_ = 0;
    Ticks burstStart_ = 0;
};

// Whole units of a rate that have passed at time t, computed exactly from the crystal.
inline constexpr int64_t unitsAt(Ticks t, int64_t unitsPerSecond) { return t * unitsPerSecond / kCrystalHz; }

} // namespace gm
