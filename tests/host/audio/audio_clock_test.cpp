#include <gtest/gtest.h>

#include "host/audio/audio_clock.h"

namespace gm {
namespace {

constexpr int64_t kMs = 1'000'000;

// 1000 frames a second keeps the arithmetic readable: one frame per millisecond.
TEST(AudioClock, MovesSmoothlyThroughTheBufferLastFilledAndNoFurther) {
    AudioClock clock(1000, 0);
    EXPECT_EQ(clock.positionAt(50 * kMs), 0); // nothing asked for yet
    clock.onBuffer(100 * kMs, 10, 10);
    EXPECT_EQ(clock.positionAt(100 * kMs), 0);
    EXPECT_EQ(clock.positionAt(104 * kMs), 4);
    EXPECT_EQ(clock.positionAt(130 * kMs), 10); // a late callback: it waits at the buffer's end
    clock.onBuffer(112 * kMs, 10, 10);
    EXPECT_EQ(clock.positionAt(112 * kMs), 10); // an early one: it jumps to the buffer's end
    EXPECT_EQ(clock.positionAt(115 * kMs), 13);
}

TEST(AudioClock, CountsOnlySoundFromTheQueueAndSkippedFramesAsPlayed) {
    AudioClock clock(1000, 0);
    clock.onBuffer(0, 10, 4); // the queue ran dry after 4 frames
    EXPECT_EQ(clock.positionAt(9 * kMs), 4);
    clock.onBuffer(10 * kMs, 10, 0); // silence while it fills again
    EXPECT_EQ(clock.positionAt(19 * kMs), 4);
    clock.onSkipped(25);
    EXPECT_EQ(clock.positionAt(19 * kMs), 29);
}

TEST(AudioClock, ADeviceThatStopsAskingNoLongerKeepsTime) {
    AudioClock clock(1000, 0, 250 * kMs);
    EXPECT_TRUE(clock.keepsTime(200 * kMs)); // the first buffer may take a while
    EXPECT_FALSE(clock.keepsTime(300 * kMs));
    clock.onBuffer(400 * kMs, 10, 10);
    EXPECT_TRUE(clock.keepsTime(640 * kMs));
    EXPECT_FALSE(clock.keepsTime(660 * kMs));
}

TEST(AudioClock, MeasuresTheDeviceRateAgainstTheWallClock) {
    AudioClock clock(48000, 0);
    EXPECT_EQ(clock.measuredRateHz(), 0.0);
    // SDL's dummy driver: 512-frame buffers every 10 ms instead of every 10.67 ms.
    for (int i = 0; i <= 100; ++i) clock.onBuffer(i * 10 * kMs, 512, 512);
    EXPECT_NEAR(clock.measuredRateHz(), 51200.0, 1e-6);
}

TEST(AudioClock, StaysExactOverHours) {
    AudioClock clock(48000, 0);
    const int64_t tenHoursNs = 36'000LL * 1'000'000'000;
    clock.onSkipped(48000LL * 36'000 - 512);
    clock.onBuffer(tenHoursNs, 512, 512);
    EXPECT_EQ(clock.positionAt(tenHoursNs + 1'000'000'000), 48000LL * 36'000); // clamped at the buffer's end
}

} // namespace
} // namespace gm
