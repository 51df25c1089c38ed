#include "host/pacing/present_schedule.h"

namespace gm {

PresentSchedule::PresentSchedule(int64_t refreshNs) : refreshNs_(refreshNs) {}

void PresentSchedule::presented(int64_t startNs, int64_t endNs) {
    // An eighth of each new present: a few refreshes decide, one odd present does not.
    blockingAverageNs_ += (endNs - startNs - blockingAverageNs_) / 8;
    if (displayPaced()) {
        due_ = endNs + kPresentGapNs;
        return;
    }
    due_ += refreshNs_;
    if (due_ < endNs) due_ = endNs;
}

} // namespace gm
