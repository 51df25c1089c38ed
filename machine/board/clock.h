// The machine's one virtual clock: ticks of the PC's 14.31818 MHz crystal. Every other rate is
// derived from it exactly (timer input = crystal / 12, FM sample clock = crystal / 288), so
// nothing drifts however long the show runs. Time only passes while the program waits or
// touches a port; code in between costs nothing.
#pragma once

#include <cstdint>

namespace gm {

using Ticks = int64_t;

inline constexpr Ticks kCrystalHz = 14'318'180;
inline constexpr Ticks kTimerInputDivider = 12; // 8253 input: 1.193182 MHz
inline constexpr Ticks kFmSampleDivider = 288;  // OPL2 sample clock: 3.579545 MHz / 72
inline constexpr Ticks kBusAccessTicks = 14;    // one ISA port access, about 1 us

inline constexpr double ticksToSeconds(Ticks t) {
    return static_cast<double>(t) / static_cast<double>(kCrystalHz);
}

inline constexpr Ticks secondsToTicks(double seconds) {
    return static_cast<Ticks>(seconds * static_cast<double>(kCrystalHz) + 0.5);
}

// FM samples rendered by the time the clock reads t.
inline constexpr int64_t fmSamplesAt(Ticks t) { return t / kFmSampleDivider; }

} // namespace gm
