/*
 * Drives a bare PcBoard through in, out and idleUntil, without the Machine layer, and checks which
 * device answers a port, what state a write leaves and what happens as the clock runs. The small
 * hosts and the interrupt sink collect callbacks while idleUntil advances time, or ask the board
 * to stop. A port read itself costs time, so timing checks are taken relative to now() or to a
 * computed retrace edge.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/board/pc_board.h"
#include "tests/support/recording_fm_chip.h"

namespace gm {
namespace {

TEST(PcBoard, EachDeviceAnswersItsOwnPortsAndOthersReadAsAFloatingBus) {
    struct Case {
        const char* what;
        uint16_t port;
        uint8_t value;
    };
    const Case cases[] = {
        {"keyboard data", kKeyboardData, kScanSpace},
        {"FM status", kFmAddressStatus, kFmIdleStatus},
        {"FM data port is write-only", kFmData, kFloatingBus},
        {"input status outside the sync pulse", kInputStatus1, 0x00},
        {"DAC read-back is not there", kDacData, kFloatingBus},
        {"timer count read-back is not there", kPitChannel0Data, kFloatingBus},
        {"nothing at this port", 0x2F8, kFloatingBus},
    };
    for (const Case& c : cases) {
        // A new board for each case keeps the clock and the keyboard state of one read out of the
        // next.
        NullHost host;
        PcBoard board(host);
        board.keyEvent(kScanSpace);
        const Ticks before = board.now();
        EXPECT_EQ(board.in(c.port), c.value) << c.what;
        EXPECT_EQ(board.now() - before, kBusAccessTicks) << c.what;
    }
}

TEST(PcBoard, InputStatusShowsRetraceAndDisplayDisabledDuringTheSyncPulse) {
    NullHost host;
    PcBoard board(host);
    board.idleUntil(retraceEdge(board.vga(), 1));
    EXPECT_EQ(board.in(kInputStatus1), (1u << kVerticalRetraceBit) | (1u << kDisplayDisabledBit));
    // The pulse is half open: both bits are set at the edge itself and already clear syncTicks
    // later.
    board.idleUntil(retraceEdge(board.vga(), 1) + frameTiming(board.vga().mode).syncTicks);
    EXPECT_EQ(board.in(kInputStatus1), 0u);
}

TEST(PcBoard, DacDataPortsFillRedGreenBlueAndMoveOnToTheNextEntry) {
    NullHost host;
    PcBoard board(host);
    board.out(kDacWriteIndex, 10);
    for (const uint8_t v : std::vector<uint8_t>{1, 2, 3, 0x44, 0xFF, 6}) board.out(kDacData, v);
    board.out(kDacWriteIndex, 20);
    board.out(kDacData, 7); // a new index starts again at red
    const auto& dac = board.vga().dac;
    // Entry 10 starts at byte 3 * 10 = 30, and the six writes run on into entry 11. 44h is cut to
    // 04h and FFh to 3Fh.
    EXPECT_EQ((std::vector<uint8_t>(dac.begin() + 30, dac.begin() + 36)),
              (std::vector<uint8_t>{1, 2, 3, 0x04, 0x3F, 6}))
        << "components keep their low 6 bits";
    EXPECT_EQ(dac[60], 7);
    EXPECT_EQ(board.vga().dacPort.writeIndex, 20);
    // One component of entry 20 has been written, so the index has not moved on and green is next.
    EXPECT_EQ(board.vga().dacPort.component, 1);
}

TEST(PcBoard, WritesReachOnlyTheDeviceThatDecodesThePort) {
    NullHost host;
    PcBoard board(host);
    testing::RecordingFmChip chip;
    board.plugFmChip(&chip);
    const VgaState vgaBefore = board.vga();
    board.out(kFmAddressStatus, 0x3C);
    board.out(kFmData, 0x09);
    board.out(kPitModeControl, 0x34);
    board.out(kPitChannel0Data, 0x1E);
    board.out(kPitChannel0Data, 0x05);
    EXPECT_EQ(chip.writes, (std::vector<testing::RegisterWrite>{{0x3C, 0x09}}));
    // Mode byte 34h announces the low byte first, then the high one: 051Eh = 5 * 256 + 30 = 1310.
    EXPECT_EQ(board.timer().divisor, 1310u);
    EXPECT_EQ(board.vga().dac, vgaBefore.dac);
    EXPECT_EQ(board.vga().dacPort.writeIndex, vgaBefore.dacPort.writeIndex);
}

// Counts what the timer's interrupt line and the host see.
struct Counter final : TimerInterruptSink {
    int interrupts = 0;
    void onTimerInterrupt() override { ++interrupts; }
};

class FrameNumbers final : public NullHost {
  public:
    void onRetrace(const FrameView& frame) override { numbers.push_back(frame.number); }
    std::vector<int64_t> numbers;
};

TEST(PcBoard, RaisesEveryTimerInterruptAndHandsEveryRetraceEdgeToTheHost) {
    FrameNumbers host;
    PcBoard board(host);
    Counter sink;
    board.connectTimerInterrupt(&sink);
    board.idleUntil(secondsToTicks(1.0));
    EXPECT_EQ(sink.interrupts, 18); // the standard rate, about 18.2 Hz
    EXPECT_EQ(static_cast<uint32_t>(sink.interrupts), board.timer().biosTickCount);
    // The refresh rate is slightly above 70 Hz, so the 70th edge falls just inside the second.
    ASSERT_EQ(host.numbers.size(), 70u);
    EXPECT_EQ(board.retraceEdges(), 70);
    for (size_t i = 0; i < host.numbers.size(); ++i) EXPECT_EQ(host.numbers[i], static_cast<int64_t>(i + 1));
}

class StopAtOnce final : public NullHost {
  public:
    bool pollInput(Ticks, KeyboardController&) override { return false; }
};

TEST(PcBoard, AHostThatAsksToStopEndsTheShowAtTheNextRetraceEdge) {
    StopAtOnce host;
    PcBoard board(host);
    const Ticks edge = retraceEdge(board.vga(), 1);
    // One tick short of the edge nothing is thrown. The second call stops with the clock on the
    // edge itself and does not reach edge + 1.
    board.idleUntil(edge - 1);
    EXPECT_THROW(board.idleUntil(edge + 1), ShowStopped);
    EXPECT_EQ(board.now(), edge);
}

} // namespace
} // namespace gm
