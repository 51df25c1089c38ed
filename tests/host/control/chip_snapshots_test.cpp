#include <gtest/gtest.h>

#include <vector>

#include "host/control/chip_snapshots.h"
#include "machine/board/pc_board.h"
#include "machine/machine_host.h"
#include "tests/support/counting_fm_chip.h"

namespace gm {
namespace {

using CountingChip = testing::CountingFmChip;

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
// program has them (at the first retrace edge at or after each), of the build `identity`.
std::vector<uint8_t> tableEveryFiveSeconds(int count, uint64_t identity = chipTableIdentity()) {
    std::vector<uint8_t> table = snapshotTableHeader(static_cast<uint32_t>(count), identity);
    for (int i = 0; i < count; ++i) {
        FmSnapshot s;
        s.edge = i * 350;
        s.time = secondsToTicks(5.0 * i) + 1000;
        s.chip = {static_cast<uint8_t>(i), 0x5A, 0xA5};
        appendSnapshot(table, s);
    }
    appendSceneStarts(table, std::vector<Ticks>{0, secondsToTicks(12)});
    sealSnapshotTable(table);
    return table;
}

struct TableCase {
    const char* name;
    std::vector<uint8_t> bytes;
    TableCheck check;
    const char* why; // a part of the reason given
};

// The bytes of a good table, changed by `change`.
std::vector<uint8_t> changed(void (*change)(std::vector<uint8_t>&)) {
    std::vector<uint8_t> bytes = tableEveryFiveSeconds(4);
    change(bytes);
    return bytes;
}

// A table is used only when it is whole and this build's own: any other is refused and holds no
// snapshot (runs compute the chip in full), and no bytes are a missing table.
TEST(ShowSnapshots, AreUsedOnlyWhenWholeAndOfThisBuild) {
    // The header, then the first snapshot's edge, time, charge and length.
    constexpr size_t kFirstChipByte = 32 + 8 + 8 + 4 + 8 + 4;
    ASSERT_EQ(tableEveryFiveSeconds(4)[kFirstChipByte + 1], 0x5A);
    const TableCase cases[] = {
        {"this build's", tableEveryFiveSeconds(4), TableCheck::Used, "4 chip snapshots of this build"},
        {"another build's", tableEveryFiveSeconds(4, chipTableIdentity() ^ 1), TableCheck::Refused,
         "of another build"},
        {"a chip state's byte flipped",
         changed([](std::vector<uint8_t>& b) { b[kFirstChipByte + 1] ^= 0x10; }), TableCheck::Refused,
         "checksum"},
        {"the last scene start's byte flipped", changed([](std::vector<uint8_t>& b) { b.back() ^= 1; }),
         TableCheck::Refused, "checksum"},
        {"cut short", changed([](std::vector<uint8_t>& b) { b.erase(b.end() - 9, b.end()); }),
         TableCheck::Refused, "bytes, of which"},
        {"cut short in its header",
         changed([](std::vector<uint8_t>& b) { b.erase(b.begin() + 20, b.end()); }), TableCheck::Refused,
         "cut short"},
        {"a byte added", changed([](std::vector<uint8_t>& b) { b.push_back(0); }), TableCheck::Refused,
         "bytes, of which"},
        {"another version", changed([](std::vector<uint8_t>& b) { b[4] = 2; }), TableCheck::Refused,
         "format version 2"},
        {"not a table", std::vector<uint8_t>(64, 'x'), TableCheck::Refused, "not a chip snapshot table"},
        {"no bytes", {}, TableCheck::Missing, "no chip snapshot table"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowSnapshots table(c.bytes);
        EXPECT_EQ(table.check(), c.check);
        EXPECT_NE(table.why().find(c.why), std::string::npos) << table.why();
        if (c.check == TableCheck::Used) {
            EXPECT_EQ(table.size(), 4u);
            EXPECT_TRUE(table.latestAtOrBefore(secondsToTicks(12)).has_value());
            continue;
        }
        EXPECT_EQ(table.size(), 0u);
        EXPECT_FALSE(table.latestAtOrBefore(secondsToTicks(12)).has_value());
        EXPECT_TRUE(table.sceneStarts().empty());
    }
}

// A table sealed with snapshots that do not read as the format (times that go back) is refused
// though its checksum holds.
TEST(ShowSnapshots, AWholeTableWhoseSnapshotsDoNotReadIsRefused) {
    std::vector<uint8_t> bytes = snapshotTableHeader(2);
    FmSnapshot later;
    later.time = secondsToTicks(5);
    later.chip = {1};
    FmSnapshot earlier = later;
    earlier.time = secondsToTicks(1);
    appendSnapshot(bytes, later);
    appendSnapshot(bytes, earlier);
    appendSceneStarts(bytes, std::vector<Ticks>{0});
    sealSnapshotTable(bytes);
    const ShowSnapshots table(bytes);
    EXPECT_EQ(table.check(), TableCheck::Refused);
    EXPECT_NE(table.why().find("do not read"), std::string::npos) << table.why();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.sceneStarts().empty());
}

} // namespace
} // namespace gm
