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
            // The column's middle, between two samples: the line between them there.
            const int64_t at = (window.first << 16) + window.firstFraction +
                               ((2 * i + 1) * (int64_t{window.samples} << 16)) / (2 * points);
            const int64_t index = at >> 16, fraction = at & 0xFFFF;
            const int64_t before = history.at(channel, index);
            const int64_t sample = before + (((history.at(channel, index + 1) - before) * fraction) >> 16);
            const int64_t level = sample - window.mean;
            y = std::clamp<int64_t>(-level * halfHeightPx / scale, -halfHeightPx, halfHeightPx);
        }
        pointsPx[static_cast<size_t>(i)] = static_cast<int16_t>(y);
    }
}

} // namespace gm
