#include <gtest/gtest.h>

#include <vector>

#include "driver/show_snapshots.h"
#include "host/control/chip_snapshots.h"
#include "machine/fm/nuked_fm_chip.h"

namespace gm {
namespace {

// The table built into the program: a snapshot every half second of the show up to 120 s and every 5 s
// from there to 600 s, each at the first retrace edge at or after its moment, 600 s included.
TEST(ShowSnapshots, TheBuiltInTableHoldsOneEveryFiveSecondsTo600) {
    const ShowSnapshots table(builtInShowSnapshots());
    EXPECT_EQ(table.check(), TableCheck::Used) << table.why();
    EXPECT_EQ(table.size(), 337u); // 0 s to 119.5 s, then 120 s to 600 s
    const Ticks frame = secondsToTicks(1.0 / 70.0);
    // The scenes start as the show without keys runs them: the text plasma after the title's 840
    // frames, and so on; the end scroller has shown its list after 8062 frames in all.
    ASSERT_EQ(table.sceneStarts().size(), 6u);
    const double starts[] = {0, 12.0, 47.8, 56.4, 90.7, 115.0};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(ticksToSeconds(table.sceneStarts()[i]), starts[i], 0.2) << i;
    NukedFmChip chip;
    std::vector<uint8_t> state;
    ASSERT_TRUE(chip.saveState(state));
    // Before the first retrace edge there is none.
    EXPECT_FALSE(table.latestAtOrBefore(0).has_value());
    const struct {
        double at, snapshotNear;
    } cases[] = {{0.3, 0},       {5.02, 5},  {52.3, 52},   {52.7, 52.5}, {100.02, 100},
                 {119.9, 119.5}, {121, 120}, {124.9, 120}, {599, 595},   {1000, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const std::optional<FmSnapshot> snapshot = table.latestAtOrBefore(secondsToTicks(c.at));
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->chip.size(), state.size()); // a state of this build's chip
        EXPECT_GE(snapshot->time, secondsToTicks(c.snapshotNear));
        EXPECT_LT(snapshot->time, secondsToTicks(c.snapshotNear) + frame);
    }
}

TEST(ShowSnapshots, BytesThatAreNotATableMakeAnEmptyOne) {
    const std::span<const uint8_t> real = builtInShowSnapshots();
    const std::vector<uint8_t> cut(real.begin(), real.begin() + static_cast<long>(real.size() / 2));
    std::vector<uint8_t> otherVersion(real.begin(), real.end()); // a table of another version
    otherVersion[4] = 9;
    const std::vector<uint8_t> tiny{'G', 'M'};
    for (const std::vector<uint8_t>* bad :
         {&cut, static_cast<const std::vector<uint8_t>*>(&otherVersion), &tiny}) {
        EXPECT_EQ(ShowSnapshots(*bad).check(), TableCheck::Refused);
        EXPECT_EQ(ShowSnapshots(*bad).size(), 0u);
        EXPECT_FALSE(ShowSnapshots(*bad).latestAtOrBefore(secondsToTicks(100)).has_value());
    }
}

} // namespace
} // namespace gm
