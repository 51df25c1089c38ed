/*
 * Drives the schedule with made-up start and end times in nanoseconds, so no test sleeps, and
 * checks when the next present is due.
 */
#include <gtest/gtest.h>

#include "host/pacing/present_schedule.h"

namespace gm {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kRefresh = 16'667'000; // 60 Hz

TEST(PresentSchedule, PresentsThatReturnAtOnceFollowASteadyCadence) {
    PresentSchedule schedule(kRefresh);
    EXPECT_EQ(schedule.nextDue(), 0); // the first at once
    int64_t due = 0;
    for (int i = 0; i < 10; ++i) {
        // The next due time counts from the last due time, not from this late start, so the 0.3 ms
        // never adds up.
        const int64_t start = due + 300'000; // woken a little late
        schedule.presented(start, start + 2 * kMs);
        EXPECT_EQ(schedule.nextDue(), due + kRefresh) << i;
        due = schedule.nextDue();
    }
    EXPECT_FALSE(schedule.displayPaced());
}

TEST(PresentSchedule, ACadenceFallenBehindPicksUpFromNowInsteadOfBursting) {
    PresentSchedule schedule(kRefresh);
    schedule.presented(0, 1 * kMs);
    // Due at 16.667 ms but started at 100: the missed slots are dropped.
    schedule.presented(100 * kMs, 101 * kMs); // the window was dragged
    EXPECT_EQ(schedule.nextDue(), 101 * kMs);
}

TEST(PresentSchedule, PresentsThatWaitForTheRefreshLetTheDisplaySetThePace) {
    PresentSchedule schedule(kRefresh);
    int64_t start = 0;
    for (int i = 0; i < 20; ++i) {
        const int64_t end = start + 14 * kMs; // blocked until the display's refresh
        schedule.presented(start, end);
        start = schedule.nextDue();
        // The first presents are not checked, which leaves the schedule time to notice the
        // blocking.
        if (i > 8) {
            EXPECT_TRUE(schedule.displayPaced()) << i;
            EXPECT_EQ(start, end + kPresentGapNs) << i;
        }
    }
}

} // namespace
} // namespace gm
