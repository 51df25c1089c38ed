// How tall a channel's scope draws: its own recent peak, taken at once when the signal grows
// and let go slowly (a sixteenth of the way each frame) when it falls, never below a floor, so
// that every voice fills its panel whatever its volume while a fading note shrinks smoothly.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gm {

struct ScopeScale {
    static constexpr int32_t kFloor = 128; // the chip's channel signals reach some +-4000

    int32_t level = 0;

    // The scale to draw this frame at, given the peak of the window drawn (its distance from
    // the window's mean).
    int32_t update(int32_t peak) {
        if (peak >= level) {
            level = peak;
        } else {
            level -= (level - peak + 15) / 16;
        }
        return std::max(level, kFloor);
    }
};

} // namespace gm
