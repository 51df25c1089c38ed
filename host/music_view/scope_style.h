// How the scopes are drawn, as a capture may ask (--scope-window, --scope-line): each window's
// length and the width of the waves' lines.
#pragma once

namespace gm {

// A window of 20 to 100 ms, 40 unless asked otherwise.
inline constexpr int kMinScopeWindowMs = 20, kMaxScopeWindowMs = 100, kDefaultScopeWindowMs = 40;
// Lines of 1 to 4 pixels; wider than one, with smooth edges.
inline constexpr int kMaxScopeLinePx = 4;

struct ScopeStyle {
    int windowMs = kDefaultScopeWindowMs;
    int lineWidthPx = 1;
    friend constexpr bool operator==(const ScopeStyle&, const ScopeStyle&) = default;
};

} // namespace gm
