#include "host/pacing/show_clock.h"

#include <algorithm>

#include "host/common/wall_time.h"

namespace gm {

ShowClock::ShowClock(int64_t maxLagNs) : maxLag_(nsToTicks(maxLagNs)) {}

Ticks ShowClock::read(int64_t wallNs, std::optional<Ticks> audio, Ticks machine) {
    if (held_) {
        lastReadNs_ = wallNs;
        return last_;
    }
    if (started_ && onWall_) wallPacedNs_ += std::max<int64_t>(wallNs - lastReadNs_, 0);
    started_ = true;
    lastReadNs_ = wallNs;
    Ticks value = 0;
    if (audio) {
        onWall_ = false;
        value = *audio;
    } else {
        if (!onWall_) {
            onWall_ = true;
            anchorNs_ = wallNs;
            anchorTicks_ = last_;
        }
        value = anchorTicks_ + nsToTicks(wallNs - anchorNs_);
        if (value - machine > maxLag_) {
            // Back to where the machine is, which no frame shown so far lies beyond.
            anchorNs_ = wallNs;
            anchorTicks_ = machine;
            ++rebases_;
            last_ = machine;
            return last_;
        }
    }
    last_ = std::max(last_, value);
    return last_;
}

void ShowClock::hold(bool held, int64_t wallNs) {
    if (held == held_) return;
    held_ = held;
    // The wall clock takes up from where the show stood, not from where it was let go.
    anchorNs_ = wallNs;
    anchorTicks_ = last_;
    lastReadNs_ = wallNs;
}

void ShowClock::jumpTo(Ticks t, int64_t wallNs) {
    last_ = t;
    anchorNs_ = wallNs;
    anchorTicks_ = t;
    lastReadNs_ = wallNs;
}

} // namespace gm
