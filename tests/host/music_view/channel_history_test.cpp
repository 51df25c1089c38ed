/*
 * Checks the ring that holds recent samples of each FM channel, addressed by a running sample
 * index that does not wrap with the ring. Blocks are pushed in index order, and reads outside the
 * kept range from begin to end must give zeros.
 */
#include "host/music_view/channel_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace gm {
namespace {

// Sample n of channel c is n * 10 + c, so a value tells where it came from: 104963 is sample 10496
// of channel 3.
std::vector<FmChannelFrame> numbered(int64_t from, int64_t to) {
    std::vector<FmChannelFrame> frames;
    for (int64_t n = from; n < to; ++n) {
        FmChannelFrame f{};
        for (int c = 0; c < kFmChannels; ++c) f[static_cast<size_t>(c)] = static_cast<int32_t>(n * 10 + c);
        frames.push_back(f);
    }
    return frames;
}

TEST(ChannelHistory, KeepsTheLatestSamplesByIndexAcrossTheRingsEnd) {
    ChannelHistory history(4096);
    ASSERT_EQ(history.capacity(), 4096);
    // Fifteen blocks of 700 make 10500 samples. 4096 is no multiple of 700, so some blocks
    // straddle the ring's end.
    for (int64_t from = 0; from < 10000; from += 700) history.push(numbered(from, from + 700));
    EXPECT_EQ(history.end(), 10500);
    EXPECT_EQ(history.begin(), 10500 - 4096);
    std::vector<int32_t> out(8);
    history.read(3, 10496, out);
    EXPECT_EQ(out, (std::vector<int32_t>{104963, 104973, 104983, 104993, 0, 0, 0, 0}))
        << "nothing after the end";
    history.read(8, 10500 - 4096 - 2, out);
    EXPECT_EQ(out[0], 0) << "before the oldest kept";
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], (10500 - 4096) * 10 + 8);
    EXPECT_EQ(history.at(0, 7000), 70000);
}

TEST(ChannelHistory, AResetStartsAFreshCountAndABlockLongerThanTheRingKeepsItsEnd) {
    ChannelHistory history(4096);
    history.push(numbered(0, 3000));
    history.reset(500000);
    EXPECT_EQ(history.end(), 500000);
    EXPECT_EQ(history.at(1, 2000), 0) << "the last run's samples are gone";
    // 10000 samples in one push: just the last 4096, from 505904 on, can remain.
    history.push(numbered(500000, 510000));
    EXPECT_EQ(history.end(), 510000);
    EXPECT_EQ(history.begin(), 510000 - 4096);
    EXPECT_EQ(history.at(2, 509999), 5099992);
    EXPECT_EQ(history.at(2, 510000 - 4096), (510000 - 4096) * 10 + 2);
    EXPECT_EQ(history.at(2, 510000 - 4097), 0);
}

} // namespace
} // namespace gm
