/*
 * Runs small shows on a HeadlessHost and checks when they stop and what reaches an output. Each
 * show is a loop over waitRetrace with no exit of its own: ShowStopped, thrown out of a machine
 * call once the stop time or a scripted Esc is reached, is what ends it. Where an output is
 * recorded, it is added before the show starts, and the host's finish is called after the throw to
 * close it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless_host.h"
#include "machine/machine.h"

namespace gm {
namespace {

struct RecordingOutput : Output {
    std::vector<Ticks> frameTimes;
    int64_t samples = 0;
    std::vector<Ticks> writeTimes;
    // Starts at -1, which no real end time equals, so a finish that never came would show.
    Ticks frameEnd = -1;

    void onFrame(const FrameView& frame) override { frameTimes.push_back(frame.time); }
    void onAudio(std::span<const int16_t> s) override { samples += static_cast<int64_t>(s.size()); }
    void onFmWrite(Ticks time, uint8_t, uint8_t) override { writeTimes.push_back(time); }
    void finish(Ticks end) override { frameEnd = end; }
};

// Waits retraces forever, writing an FM register after each.
void busyShow(Machine& machine) {
    for (;;) {
        machine.waitRetrace();
        machine.oplWrite(0x20, 0x01);
    }
}

TEST(HeadlessHost, StopTimeCutsEveryOutputAtThatTime) {
    const Ticks until = secondsToTicks(1.0);
    HeadlessHost host{{.until = until}};
    RecordingOutput sinks;
    host.addOutput(sinks);
    Machine machine(host);
    EXPECT_THROW(busyShow(machine), ShowStopped);
    // The machine's clock has reached or passed the stop time by now, yet the output must be told
    // the stop time itself as its end.
    host.finish(machine.board().now());

    // 70.086 frames per second: edges 1..70 lie before 1 s.
    ASSERT_EQ(sinks.frameTimes.size(), 70u);
    EXPECT_LT(sinks.frameTimes.back(), until);
    EXPECT_GE(machine.board().now(), until);
    EXPECT_EQ(sinks.samples, fmSamplesAt(until));
    ASSERT_FALSE(sinks.writeTimes.empty());
    EXPECT_LT(sinks.writeTimes.back(), until);
    EXPECT_EQ(sinks.frameEnd, until);
    EXPECT_EQ(host.framesDelivered(), 70);
}

TEST(HeadlessHost, DeliversScriptedKeysAtTheirEdges) {
    HeadlessHost host{{.until = secondsToTicks(3.0), .script = parseKeyList("space@1+1")}};
    Machine machine(host);
    std::vector<Ticks> heldFrom;
    std::vector<Ticks> releasedAt;
    bool was = false;
    try {
        for (;;) {
            machine.waitRetrace();
            const bool held = machine.spaceHeld();
            if (held && !was) heldFrom.push_back(machine.board().now());
            if (!held && was) releasedAt.push_back(machine.board().now());
            was = held;
        }
    } catch (const ShowStopped&) {
    }
    ASSERT_EQ(heldFrom.size(), 1u);
    ASSERT_EQ(releasedAt.size(), 1u);
    // The show looks at the key just after a retrace, so it can notice an edge up to one frame
    // late. A 70th of a second is slightly longer than the real frame, and the extra tick covers
    // rounding.
    const Ticks frame = secondsToTicks(1.0 / 70.0) + 1;
    EXPECT_GE(heldFrom[0], secondsToTicks(1.0));
    EXPECT_LT(heldFrom[0], secondsToTicks(1.0) + frame);
    EXPECT_GE(releasedAt[0], secondsToTicks(2.0));
    EXPECT_LT(releasedAt[0], secondsToTicks(2.0) + frame);
}

TEST(HeadlessHost, AScriptedEscStopsTheShow) {
    HeadlessHost host{{.script = parseKeyList("esc@0.5")}};
    Machine machine(host);
    EXPECT_THROW(busyShow(machine), ShowStopped);
    EXPECT_GE(machine.board().now(), secondsToTicks(0.5));
    // 20 ms leaves room for one whole frame of about 14.3 ms after the key is due.
    EXPECT_LT(machine.board().now(), secondsToTicks(0.52));
}

} // namespace
} // namespace gm
