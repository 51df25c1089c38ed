#include <gtest/gtest.h>

#include <vector>

#include "host/control/chip_snapshots.h"
#include "machine/machine_host.h"

namespace gm {
namespace {

// A chip with a state of one byte, the number of samples it has made: cheap to run for hours.
class CountingChip final : public FmChip {
  public:
    void reset() override { made_ = 0; }
    void write(uint8_t, uint8_t) override {}
    void generate(int16_t* out, size_t count) override {
        std::fill_n(out, count, int16_t{0});
        made_ += count;
    }
    bool saveState(std::vector<uint8_t>& out) const override {
        out.assign(1, static_cast<uint8_t>(made_));
        return true;
    }

  private:
    size_t made_ = 0;
};

// A board with no program that hands every retrace edge to a trail.
class TrailHost : public NullHost {
  public:
    void onRetrace(const FrameView& frame) override { trail.atRetrace(*board, frame.time); }
    PcBoard* board = nullptr;
    SnapshotTrail trail;
};

TEST(SnapshotTrail, TakesOneASecondAndThinsOutWhenFull) {
    TrailHost host;
    PcBoard board(host);
    CountingChip chip;
    board.plugFmChip(&chip);
    host.board = &board;
    board.advanceTo(secondsToTicks(10.5));
    ASSERT_EQ(host.trail.size(), 11u); // at 0 (the first edge), 1, ..., 10
    const FmSnapshot* at7 = host.trail.latestAtOrBefore(secondsToTicks(7.9));
    ASSERT_NE(at7, nullptr);
    EXPECT_GE(at7->time, secondsToTicks(7));
    EXPECT_LT(at7->time, secondsToTicks(7.02));
    EXPECT_EQ(host.trail.latestAtOrBefore(0), nullptr);

    // An hour and more later: never more than the most, the later ones two seconds apart.
    board.advanceTo(secondsToTicks(6000));
    EXPECT_LT(host.trail.size(), SnapshotTrail::kMostSnapshots);
    EXPECT_GT(host.trail.size(), SnapshotTrail::kMostSnapshots / 2);
    const FmSnapshot* last = host.trail.latestAtOrBefore(secondsToTicks(6000));
    const FmSnapshot* before = host.trail.latestAtOrBefore(last->time - 1);
    EXPECT_NEAR(ticksToSeconds(last->time - before->time), 2.0, 0.02);
}

TEST(SnapshotTrail, ARunThatGoesOnFromAMomentDropsTheSnapshotsAfterIt) {
    TrailHost host;
    PcBoard board(host);
    CountingChip chip;
    board.plugFmChip(&chip);
    host.board = &board;
    board.advanceTo(secondsToTicks(20.5));
    host.trail.dropAfter(secondsToTicks(12.5));
    EXPECT_EQ(host.trail.size(), 13u);
    EXPECT_LT(host.trail.latestAtOrBefore(secondsToTicks(20))->time, secondsToTicks(12.1));
}

// Snapshots of the show without keys just after 0, 5, 10, ... s, as the table built into the
// program has them (at the first retrace edge at or after each).
std::vector<uint8_t> tableEveryFiveSeconds(int count) {
    std::vector<uint8_t> table = snapshotTableHeader(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        FmSnapshot s;
        s.edge = i * 350;
        s.time = secondsToTicks(5.0 * i) + 1000;
        s.chip = {static_cast<uint8_t>(i)};
        appendSnapshot(table, s);
    }
    appendSceneStarts(table, std::vector<Ticks>{0, secondsToTicks(12)});
    return table;
}

TEST(PlanSeek, KeepsTheKeysBeforeTheMomentAndSkipsTheChipAsFarAsASnapshotHolds) {
    const std::vector<uint8_t> bytes = tableEveryFiveSeconds(20);
    const ShowSnapshots table(bytes);
    ASSERT_EQ(table.size(), 20u);
    EXPECT_EQ(table.sceneStarts(), (std::vector<Ticks>{0, secondsToTicks(12)}));
    TrailHost host;
    PcBoard board(host);
    CountingChip chip;
    board.plugFmChip(&chip);
    host.board = &board;
    board.advanceTo(secondsToTicks(30.5)); // a trail to 30 s

    KeyboardController keyboard;
    ShowControl withKeys;
    withKeys.sendKey(secondsToTicks(12), keyboard, ScanCode{0x39, false}, true);
    withKeys.sendKey(secondsToTicks(12.5), keyboard, ScanCode{0x39, false}, false);
    withKeys.sendKey(secondsToTicks(21), keyboard, ScanCode{0x39, false}, true);
    const ShowControl noKeys;
    SnapshotTrail noTrail;

    const struct {
        const char* name;
        double to;
        const ShowControl& run;
        const SnapshotTrail& trail;
        const char* keyList;
        double skipsTo;
    } cases[] = {
        {"no keys, no trail: the table", 17, noKeys, noTrail, "", 15},
        {"no keys: the trail is closer", 17.5, noKeys, host.trail, "", 17},
        {"keys: the table only up to the first", 17, withKeys, noTrail, "space@12+0.5", 10},
        {"keys: the trail", 22.5, withKeys, host.trail, "space@12+0.5,\nspace@21+1.5", 22},
        {"before the first snapshot", 0, noKeys, noTrail, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SeekStart start = planSeek(secondsToTicks(c.to), c.run, c.trail, table);
        EXPECT_EQ(start.keyList, c.keyList);
        EXPECT_EQ(start.keys.size(), std::string(c.keyList).empty() ? 0u : parseKeyList(c.keyList).size());
        if (c.skipsTo < 0) {
            EXPECT_FALSE(start.skipTo.has_value());
            continue;
        }
        ASSERT_TRUE(start.skipTo.has_value());
        EXPECT_GE(start.skipTo->time, secondsToTicks(c.skipsTo));
        EXPECT_LT(start.skipTo->time, secondsToTicks(c.skipsTo + 0.02));
    }
}

} // namespace
} // namespace gm
