// A scope's wave as the points drawn across its panel: for each of `points` columns, the
// signal at the column's middle in the window the trigger chose (between two samples, the line
// between them), less the window's mean, in pixels from the centre line (up is negative), the
// channel's scale at the panel's half height; a silent channel is a flat line.
#pragma once

#include <cstdint>
#include <span>

#include "host/music_view/channel_history.h"
#include "host/music_view/scope_trigger.h"

namespace gm {

// At most this many points a panel, however wide.
inline constexpr int kMaxScopePoints = 1000;

void scopeTrace(const ChannelHistory& history, int channel, const ScopeWindow& window, int halfHeightPx,
                std::span<int16_t> pointsPx);

} // namespace gm
