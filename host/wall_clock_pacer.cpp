#include "host/wall_clock_pacer.h"

namespace gm {

int64_t WallClockPacer::ticksToNs(Ticks t) {
    // Split to stay exact and clear of overflow for any show length.
    const int64_t seconds = t / kCrystalHz;
    const int64_t rest = t % kCrystalHz;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / kCrystalHz;
}

int64_t WallClockPacer::dueTime(Ticks edge, int64_t wallNowNs) {
    const int64_t edgeNs = ticksToNs(edge);
    if (!started_) {
        started_ = true;
        originNs_ = wallNowNs - edgeNs;
    }
    int64_t due = originNs_ + edgeNs;
    if (wallNowNs - due > maxLagNs_) {
        originNs_ = wallNowNs - edgeNs;
        due = wallNowNs;
        ++rebases_;
    }
    return due;
}

} // namespace gm
