/*
 * Follows a register write from Machine::oplWrite through the board's ports to a plugged-in FM
 * chip, and checks how much audio has been rendered at a given moment. The tests build their own
 * host and machine, attach a recording or counting chip or a port observer where needed, and move
 * the clock with idleUntil or with the writes themselves. They then compare the recordings with
 * the expected accesses, the bus cost or the sample count due at that time.
 */
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "tests/support/recording_fm_chip.h"

namespace gm {
namespace {

using testing::PortAccess;
using testing::PortLog;
using testing::RecordingFmChip;
using testing::RegisterWrite;

std::vector<PortAccess> oplWriteAccesses(uint8_t reg, uint8_t value) {
    // The bool marks a write: select the register, read the status port once, write the value,
    // then read seven more times, ten accesses in total. Order matters, because the vectors are
    // compared element by element.
    std::vector<PortAccess> expected{{0x388, reg, true}, {0x388, 0, false}, {0x389, value, true}};
    for (int i = 0; i < 7; ++i) expected.push_back({0x388, 0, false});
    return expected;
}

TEST(OplWrite, SelectsReadsWritesThenReadsSevenTimesWithLowBytesOnly) {
    NullHost host;
    Machine machine(host);
    RecordingFmChip chip;
    machine.board().plugFmChip(&chip);
    PortLog log;
    machine.board().setPortObserver(&log);

    // Both arguments overflow a byte, so 1A0h must arrive as A0h and 1FFh as FFh.
    machine.oplWrite(0x1A0, 0x1FF);
    machine.oplWrite(0xB4, 0x31);

    auto expected = oplWriteAccesses(0xA0, 0xFF);
    const auto second = oplWriteAccesses(0xB4, 0x31);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(log.accesses, expected);
    EXPECT_EQ(chip.writes, (std::vector<RegisterWrite>{{0xA0, 0xFF}, {0xB4, 0x31}}));
}

TEST(OplWrite, StatusReadsAsIdleAndEachAccessCostsOneBusCycle) {
    NullHost host;
    Machine machine(host);
    const Ticks before = machine.board().now();
    machine.oplWrite(0x20, 0x01);
    EXPECT_EQ(machine.board().now() - before, 10 * kBusAccessTicks);
    EXPECT_EQ(machine.board().in(kFmAddressStatus), kFmIdleStatus);
}

// The host hears each write at the time of its data-port access, and the audio rendered before
// it covers exactly the samples due by then.
class WriteTimingHost final : public NullHost {
  public:
    void onAudio(std::span<const int16_t> samples) override {
        samples_ += static_cast<int64_t>(samples.size());
    }
    void onFmWrite(Ticks time, uint8_t, uint8_t) override { writeTimes.push_back(time); }
    std::vector<Ticks> writeTimes;
    int64_t samples_ = 0;
};

class CountingChip final : public FmChip {
  public:
    void reset() override { generated = 0; }
    // Notes how much had been rendered when the write arrived; rendering that came after it would
    // show up as too small a number.
    void write(uint8_t, uint8_t) override { generatedAtWrite.push_back(generated); }
    void generate(int16_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = 0;
        generated += static_cast<int64_t>(count);
    }
    int64_t generated = 0;
    std::vector<int64_t> generatedAtWrite;
};

TEST(OplWrite, ChipRendersUpToEachWriteBeforeApplyingIt) {
    WriteTimingHost host;
    Machine machine(host);
    CountingChip chip;
    machine.board().plugFmChip(&chip);
    machine.board().idleUntil(secondsToTicks(0.25));
    machine.oplWrite(0x20, 1);
    machine.board().idleUntil(secondsToTicks(0.5));
    machine.oplWrite(0x20, 2);
    ASSERT_EQ(host.writeTimes.size(), 2u);
    ASSERT_EQ(chip.generatedAtWrite.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(chip.generatedAtWrite[i], fmSamplesAt(host.writeTimes[i]));
}

} // namespace
} // namespace gm

namespace gm {
namespace {

class SampleCounter final : public NullHost {
  public:
    void onAudio(std::span<const int16_t> samples) override {
        samples_ += static_cast<int64_t>(samples.size());
    }
    int64_t samples_ = 0;
};

TEST(MachineAudio, FinishAudioHandsOutEverySampleDueByNow) {
    SampleCounter host;
    Machine machine(host);
    const Ticks end = secondsToTicks(1.2345);
    machine.board().idleUntil(end);
    machine.board().flushAudio();
    // At about 70 frames a second, 1.2345 s falls in the middle of a frame, so flushAudio leaves a
    // remainder that finishAudio has to hand out.
    EXPECT_LT(host.samples_, fmSamplesAt(end)) << "only up to the last retrace edge so far";
    machine.board().finishAudio();
    EXPECT_EQ(host.samples_, fmSamplesAt(end));
}

} // namespace
} // namespace gm
