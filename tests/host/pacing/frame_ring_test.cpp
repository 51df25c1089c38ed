#include <gtest/gtest.h>

#include "host/pacing/frame_ring.h"

namespace gm {
namespace {

// Frame n at time 100 * n, its first pixel n, so a test can see which frame came back.
void storeFrames(FrameRing& ring, int64_t first, int64_t last) {
    for (int64_t n = first; n <= last; ++n) ring.store(n, 100 * n).pixels[0] = static_cast<uint8_t>(n);
}

TEST(FrameRing, GivesTheLatestFrameAtOrBeforeATime) {
    FrameRing ring;
    EXPECT_EQ(ring.at(1'000), nullptr);
    storeFrames(ring, 1, 5);
    struct Case {
        Ticks time;
        int64_t number;
    };
    for (const Case& c :
         {Case{100, 1}, Case{199, 1}, Case{200, 2}, Case{450, 4}, Case{9'999, 5}, Case{50, 1}}) {
        const FrameRing::Slot* slot = ring.at(c.time);
        ASSERT_NE(slot, nullptr) << c.time;
        EXPECT_EQ(slot->number, c.number) << c.time;
        EXPECT_EQ(slot->frame.pixels[0], c.number) << c.time;
    }
}

TEST(FrameRing, KeepsTheLastEightFrames) {
    FrameRing ring;
    storeFrames(ring, 1, 20);
    EXPECT_EQ(ring.at(2'000)->number, 20);
    EXPECT_EQ(ring.at(1'300)->number, 13);
    EXPECT_EQ(ring.at(1'299)->number, 13); // frame 12 is gone: the oldest kept stands in
    EXPECT_EQ(ring.at(0)->number, 13);
}

TEST(FrameRing, ClearedItHoldsNoFrame) {
    FrameRing ring;
    storeFrames(ring, 1, 20);
    ring.clear();
    EXPECT_EQ(ring.at(2'000), nullptr);
    EXPECT_EQ(ring.find(20), nullptr);
    storeFrames(ring, 3, 3); // a run that goes on from a moment sought: only its own frames
    EXPECT_EQ(ring.at(2'000)->number, 3);
    EXPECT_EQ(ring.at(0)->number, 3);
}

} // namespace
} // namespace gm
