// Wall time for the window: a monotonic clock in nanoseconds, and exact conversions between it
// and the machine's ticks (split into whole seconds and the rest, so nothing overflows however
// long the show runs).
#pragma once

#include <cstdint>

#include "machine/board/clock.h"

namespace gm {

inline constexpr int64_t kNsPerSecond = 1'000'000'000;

inline constexpr int64_t ticksToNs(Ticks t) {
    return t / kCrystalHz * kNsPerSecond + t % kCrystalHz * kNsPerSecond / kCrystalHz;
}

inline constexpr Ticks nsToTicks(int64_t ns) {
    return ns / kNsPerSecond * kCrystalHz + ns % kNsPerSecond * kCrystalHz / kNsPerSecond;
}

int64_t wallNowNs();
void sleepUntilNs(int64_t wallNs);

} // namespace gm
