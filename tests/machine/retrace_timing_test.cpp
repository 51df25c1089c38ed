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
