#include <gtest/gtest.h>

#include "host/wall_clock_pacer.h"

namespace gm {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(WallClockPacer, ShowsEachEdgeAtItsOwnWallTime) {
    WallClockPacer pacer;
    const int64_t start = 5'000 * kMs;
    EXPECT_EQ(pacer.dueTime(secondsToTicks(1.0), start), start);
    // Asked early, the edge half a second later is due half a second later.
    EXPECT_EQ(pacer.dueTime(secondsToTicks(1.5), start + 10 * kMs), start + 500 * kMs);
    // Asked a little late (within the limit), the due time stays put: the host catches up.
    EXPECT_EQ(pacer.dueTime(secondsToTicks(2.0), start + 1'050 * kMs), start + 1'000 * kMs);
    EXPECT_EQ(pacer.rebases(), 0);
}

TEST(WallClockPacer, ReBasesInsteadOfRacingWhenFarBehind) {
    WallClockPacer pacer;
    pacer.dueTime(0, 0);
    // A 2 s stall: the edge at 1 s is shown now, and the following edges keep their spacing from here.
    EXPECT_EQ(pacer.dueTime(secondsToTicks(1.0), 3'000 * kMs), 3'000 * kMs);
    EXPECT_EQ(pacer.rebases(), 1);
    EXPECT_EQ(pacer.dueTime(secondsToTicks(1.5), 3'001 * kMs), 3'500 * kMs);
}

TEST(WallClockPacer, StaysExactOverHours) {
    WallClockPacer pacer;
    pacer.dueTime(0, 0);
    const Ticks tenHours = 36'000 * kCrystalHz;
    EXPECT_EQ(pacer.dueTime(tenHours, 0), 36'000'000 * kMs);
}

} // namespace
} // namespace gm
