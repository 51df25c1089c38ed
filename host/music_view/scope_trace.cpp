/*
 * Resamples the window to however many points the caller's span holds, in whole-number arithmetic
 * with 16 fraction bits. For a silent window the history is not read and the points are all 0.
 */
#include "host/music_view/scope_trace.h"

#include <algorithm>
#include <array>

namespace gm {

void scopeTrace(const ChannelHistory& history, int channel, const ScopeWindow& window, int halfHeightPx,
                std::span<int16_t> pointsPx) {
    const auto points = static_cast<int64_t>(pointsPx.size());
    const int64_t scale = std::max(window.scale, 1);
    // The window's samples and the one after it, which the last column's line reaches.
    std::array<int32_t, scopeWindowSamples(kMaxScopeWindowMs) + 1> samples{};
    const auto count =
        static_cast<size_t>(std::clamp(window.samples, 0, scopeWindowSamples(kMaxScopeWindowMs)) + 1);
    if (!window.silent) history.read(channel, window.first, std::span<int32_t>(samples.data(), count));
    for (int64_t i = 0; i < points; ++i) {
        int64_t y = 0;
        if (!window.silent) {
            // The column's middle, between two samples: the line between them there.
            const int64_t at = int64_t{window.firstFraction} +
                               ((2 * i + 1) * (int64_t{window.samples} << 16)) / (2 * points);
            // With 1920 samples over 400 columns and no first fraction, column 0 has its middle at
            // 2.4 samples: index 2, four tenths of the way to sample 3.
            const auto index = static_cast<size_t>(at >> 16);
            const int64_t fraction = at & 0xFFFF;
            const int64_t before = samples[index];
            const int64_t sample =
                before + (((samples[std::min(index + 1, count - 1)] - before) * fraction) >> 16);
            const int64_t level = sample - window.mean;
            // The minus sign puts positive levels above the centre; clamping holds a level beyond
            // the scale to the half height.
            y = std::clamp<int64_t>(-level * halfHeightPx / scale, -halfHeightPx, halfHeightPx);
        }
        pointsPx[static_cast<size_t>(i)] = static_cast<int16_t>(y);
    }
}

} // namespace gm
