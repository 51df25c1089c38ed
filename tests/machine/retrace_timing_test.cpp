#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"

namespace gm {
namespace {

class EdgeRecorder : public NullHost {
  public:
    std::vector<Ticks> edges;
    void onRetrace(const FrameView& frame) override { edges.push_back(frame.time); }
};

TEST(RetraceTiming, RefreshRatesAreExactRationals) {
    struct Case {
        VideoMode mode;
        int64_t hzNumerator, hzDenominator;
    };
    for (const Case c :
         {Case{VideoMode::Graphics320x200, 125875, 1796}, Case{VideoMode::Text80x50, 283220, 4041},
          Case{VideoMode::Text40x25, 283220, 4041}}) {
        const FrameTiming& ft = frameTiming(c.mode);
        EXPECT_EQ(ft.refreshHzNumerator, c.hzNumerator);
        EXPECT_EQ(ft.refreshHzDenominator, c.hzDenominator);
        VgaState vga;
        vga.mode = c.mode;
        // 70,000 frames: within a tick of the exact rational, so nothing drifts.
        const Ticks t = retraceEdge(vga, 70'000);
        EXPECT_EQ(t, ft.ticksFor(70'000));
        const double hz = 70'000.0 / ticksToSeconds(t);
        EXPECT_NEAR(hz, static_cast<double>(c.hzNumerator) / static_cast<double>(c.hzDenominator), 1e-6);
    }
}

// Edge times and the edge before a moment are the exact rational products, as 128-bit arithmetic
// gives them, from the first edges to a year of show time, in every mode and from any origin.
TEST(RetraceTiming, EdgesAreExactFromTheFirstToAYearOn) {
    __extension__ typedef __int128 Wide;
    const std::vector<int64_t> edges = {1,
                                        2,
                                        3,
                                        25'174,
                                        25'175,
                                        25'176,
                                        14'160,
                                        14'161,
                                        1'000'003,
                                        70LL * 86'400 * 365,
                                        70LL * 86'400 * 365 + 12'345};
    for (const VideoMode mode : {VideoMode::Graphics320x200, VideoMode::Text80x50}) {
        for (const Ticks origin : {Ticks{0}, Ticks{123'457}}) {
            VgaState vga;
            vga.mode = mode;
            vga.timingOrigin = origin;
            const FrameTiming ft = frameTiming(mode);
            for (const int64_t k : edges) {
                SCOPED_TRACE(k);
                const Ticks edge =
                    origin + static_cast<Ticks>(Wide{k} * ft.periodNumerator / ft.periodDenominator);
                ASSERT_EQ(retraceEdge(vga, k), edge);
                // The next edge after a moment: from the tick before this edge, at it, and after it.
                EXPECT_EQ(nextRetraceEdgeAfter(vga, edge - 1), edge);
                EXPECT_EQ(nextRetraceEdgeAfter(vga, edge), retraceEdge(vga, k + 1));
                EXPECT_GT(retraceEdge(vga, k + 1), edge);
                EXPECT_TRUE(inVerticalRetrace(vga, edge));
                EXPECT_FALSE(inVerticalRetrace(vga, edge - 1));
                EXPECT_FALSE(inVerticalRetrace(vga, edge + ft.syncTicks));
            }
        }
    }
}

TEST(RetraceTiming, WaitRetraceReturnsInsideTheSyncPulseOncePerFrame) {
    EdgeRecorder host;
    Machine machine(host);
    machine.setGraphicsMode();
    for (int i = 0; i < 5; ++i) {
        machine.waitRetrace();
        EXPECT_TRUE(inVerticalRetrace(machine.board().vga(), machine.board().now() - kBusAccessTicks));
        EXPECT_EQ(host.edges.size(), static_cast<size_t>(i + 1));
        EXPECT_LE(machine.board().now() - host.edges.back(), 2 * kBusAccessTicks);
    }
    // Waiting again right away skips the rest of this pulse and takes a whole frame.
    const Ticks before = host.edges.back();
    machine.waitRetrace();
    EXPECT_EQ(host.edges.size(), 6u);
    EXPECT_NEAR(ticksToSeconds(host.edges.back() - before), 1796.0 / 125875.0, 1e-6);
}

TEST(RetraceTiming, SyncPulseLastsTwoLines) {
    VgaState vga;
    vga.mode = VideoMode::Graphics320x200;
    const Ticks edge = retraceEdge(vga, 3);
    EXPECT_FALSE(inVerticalRetrace(vga, edge - 1));
    EXPECT_TRUE(inVerticalRetrace(vga, edge));
    const Ticks sync = frameTiming(vga.mode).syncTicks;
    EXPECT_NEAR(ticksToSeconds(sync) * 1e6, 63.6, 0.2);
    EXPECT_TRUE(inVerticalRetrace(vga, edge + sync - 1));
    EXPECT_FALSE(inVerticalRetrace(vga, edge + sync));
    EXPECT_EQ(nextRetraceEdgeAfter(vga, edge), retraceEdge(vga, 4));
    EXPECT_EQ(nextRetraceEdgeAfter(vga, edge - 1), edge);
}

TEST(RetraceTiming, BusyPollingLetsTimePassAndFramesAppear) {
    EdgeRecorder host;
    Machine machine(host);
    machine.board().keyEvent(kScanSpace);
    // About 0.1 s of "wait while the space bar is held" at one port access per poll.
    const int polls = 100'000;
    for (int i = 0; i < polls; ++i) machine.spaceHeld();
    EXPECT_EQ(machine.board().now(), polls * kBusAccessTicks);
    EXPECT_EQ(host.edges.size(), 6u);
}

} // namespace
} // namespace gm
