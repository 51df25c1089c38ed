// When to draw the next picture on the display: once per display refresh. Where presenting
// waits for the display's refresh (vsync), the display sets the pace, and the next present is
// asked for a little after the last one returned, to meet the following refresh. Where it
// returns at once (no vsync, a virtual display), a steady cadence at the display's refresh rate
// takes its place; a cadence fallen behind picks up from now rather than presenting in a burst.
// Pure arithmetic on times passed in.
#pragma once

#include <cstdint>

namespace gm {

class PresentSchedule {
  public:
    explicit PresentSchedule(int64_t refreshNs);

    // The wall time at which the next present is due.
    int64_t nextDue() const { return due_; }
    // A present ran from `startNs` to `endNs`.
    void presented(int64_t startNs, int64_t endNs);
    // Whether presents have been waiting for the display's refresh: on average, for more than
    // half a refresh.
    bool displayPaced() const { return blockingAverageNs_ * 2 > refreshNs_; }
    int64_t refreshNs() const { return refreshNs_; }

  private:
    int64_t refreshNs_;
    int64_t due_ = 0;
    int64_t blockingAverageNs_ = 0; // running average of the time one present takes
};

// The gap after a present that waited for a refresh, before the next is asked for.
inline constexpr int64_t kPresentGapNs = 2'000'000;

} // namespace gm
