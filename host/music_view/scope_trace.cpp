/*
 * Reads one sample of the history for each column and scales it to a height, without averaging the
 * samples between columns.
 */
#include "host/music_view/scope_trace.h"

#include <algorithm>

namespace gm {

void scopeTrace(const ChannelHistory& history, int channel, const ScopeWindow& window, int halfHeightPx,
                std::span<int16_t> pointsPx) {
    const auto points = static_cast<int64_t>(pointsPx.size());
    const int64_t scale = std::max(window.scale, 1);
    for (int64_t i = 0; i < points; ++i) {
        int64_t y = 0;
        if (!window.silent) {
            // Four points over 2048 samples read offsets 256, 768, 1280 and 1792.
            const int64_t index = window.first + (2 * i + 1) * kScopeWindowSamples / (2 * points);
            const int64_t level = history.at(channel, index) - window.mean;
            // Negated because y grows downwards; the clamp keeps louder samples inside the panel.
            y = std::clamp<int64_t>(-level * halfHeightPx / scale, -halfHeightPx, halfHeightPx);
        }
        pointsPx[static_cast<size_t>(i)] = static_cast<int16_t>(y);
    }
}

} // namespace gm
