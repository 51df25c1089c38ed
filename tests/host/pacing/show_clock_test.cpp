#include <gtest/gtest.h>

#include <optional>

#include "host/common/wall_time.h"
#include "host/pacing/show_clock.h"

namespace gm {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr Ticks ms(int64_t n) { return nsToTicks(n * kMs); }
constexpr std::optional<Ticks> kSilent = std::nullopt;

TEST(ShowClock, WithoutSoundFollowsTheWallClockFromTheFirstRead) {
    ShowClock clock;
    const int64_t start = 5'000 * kMs;
    EXPECT_EQ(clock.read(start, kSilent, ms(40)), 0);
    EXPECT_EQ(clock.read(start + 500 * kMs, kSilent, ms(540)), ms(500));
    // A little behind (within the limit): the clock runs on and the machine catches up.
    EXPECT_EQ(clock.read(start + 1'000 * kMs, kSilent, ms(950)), ms(1'000));
    EXPECT_EQ(clock.rebases(), 0);
    EXPECT_EQ(clock.wallPacedNs(), 1'000 * kMs);
}

TEST(ShowClock, WaitsForAMachineFarBehindInsteadOfRacing) {
    ShowClock clock;
    clock.read(0, kSilent, 0);
    // A 2 s stall with the machine at 1 s: the show goes on from there.
    EXPECT_EQ(clock.read(3'000 * kMs, kSilent, ms(1'000)), ms(1'000));
    EXPECT_EQ(clock.rebases(), 1);
    EXPECT_EQ(clock.read(3'500 * kMs, kSilent, ms(1'520)), ms(1'500));
}

TEST(ShowClock, SoundIsTheMasterWhileTheCardKeepsTime) {
    ShowClock clock;
    clock.read(0, ms(0), ms(40));
    // The card runs 5 % fast against the wall clock: the show follows the card.
    EXPECT_EQ(clock.read(1'000 * kMs, ms(1'050), ms(1'090)), ms(1'050));
    // The machine being behind is the card's business (it stands still when dry), not a re-base.
    EXPECT_EQ(clock.read(2'000 * kMs, ms(1'100), ms(1'100)), ms(1'100));
    EXPECT_EQ(clock.rebases(), 0);
    EXPECT_EQ(clock.wallPacedNs(), 0);
}

TEST(ShowClock, ACardThatStopsHandsOverToTheWallClockWithoutAJumpAndBackWithoutGoingBack) {
    ShowClock clock;
    EXPECT_EQ(clock.read(0, ms(1'000), ms(1'040)), ms(1'000));
    EXPECT_EQ(clock.read(300 * kMs, kSilent, ms(1'340)), ms(1'000)); // from where it stood
    EXPECT_EQ(clock.read(400 * kMs, kSilent, ms(1'440)), ms(1'100));
    EXPECT_EQ(clock.wallPacedNs(), 100 * kMs);
    // The card plays again from an older position: the clock waits for it.
    EXPECT_EQ(clock.read(410 * kMs, ms(1'060), ms(1'440)), ms(1'100));
    EXPECT_EQ(clock.read(500 * kMs, ms(1'150), ms(1'440)), ms(1'150));
}

TEST(ShowClock, StaysExactOverHours) {
    ShowClock clock;
    clock.read(0, kSilent, 0);
    const Ticks tenHours = 36'000 * kCrystalHz;
    EXPECT_EQ(clock.read(36'000'000 * kMs, kSilent, tenHours), tenHours);
}

TEST(ShowClock, HeldItStandsWhateverTheCardAndTheWallClockDoAndGoesOnFromThere) {
    struct Case {
        const char* name;
        std::optional<Ticks> audioAfter; // the card's position when the clock is let go, or none
    };
    for (const Case& c : {Case{"silent", kSilent}, Case{"card", ms(505)}}) {
        ShowClock clock;
        clock.read(0, c.audioAfter ? std::optional<Ticks>(ms(0)) : kSilent, ms(40));
        EXPECT_EQ(clock.read(500 * kMs, c.audioAfter ? std::optional<Ticks>(ms(500)) : kSilent, ms(540)),
                  ms(500))
            << c.name;
        clock.hold(true, 500 * kMs);
        EXPECT_TRUE(clock.held());
        EXPECT_EQ(clock.read(2'000 * kMs, kSilent, ms(540)), ms(500)) << c.name;
        EXPECT_EQ(clock.read(2'100 * kMs, ms(900), ms(540)), ms(500)) << c.name;
        clock.hold(false, 3'000 * kMs);
        // On from where it stood: by the wall clock, or by the card, which stood too.
        const Ticks expected = c.audioAfter ? *c.audioAfter : ms(600);
        EXPECT_EQ(clock.read(3'100 * kMs, c.audioAfter, ms(640)), expected) << c.name;
        EXPECT_EQ(clock.rebases(), 0) << c.name;
        EXPECT_EQ(clock.wallPacedNs(), c.audioAfter ? 0 : 600 * kMs) << c.name << ": the pause is no pacing";
    }
}

TEST(ShowClock, AJumpSetsTheMomentBackOrAheadAndTheClockRunsOnFromIt) {
    ShowClock clock;
    clock.read(0, kSilent, 0);
    EXPECT_EQ(clock.read(8'000 * kMs, kSilent, ms(8'000)), ms(8'000));
    clock.jumpTo(ms(3'000), 8'000 * kMs); // back
    EXPECT_EQ(clock.read(8'100 * kMs, kSilent, ms(3'140)), ms(3'100));
    clock.jumpTo(ms(20'000), 8'200 * kMs); // ahead, then the card plays the new sound
    EXPECT_EQ(clock.read(8'250 * kMs, ms(19'999), ms(20'040)),
              ms(20'000)); // its first sample, a little before
    EXPECT_EQ(clock.read(8'300 * kMs, ms(20'050), ms(20'090)), ms(20'050));
}

TEST(WallTime, ConvertsTicksAndNanosecondsBothWaysExactly) {
    EXPECT_EQ(ticksToNs(kCrystalHz), 1'000'000'000);
    EXPECT_EQ(nsToTicks(1'000'000'000), kCrystalHz);
    const Ticks tenHours = 36'000 * kCrystalHz + 7;
    EXPECT_EQ(nsToTicks(ticksToNs(tenHours)), tenHours - 1); // 1 tick is 69.8 ns: truncated both ways
}

} // namespace
} // namespace gm
