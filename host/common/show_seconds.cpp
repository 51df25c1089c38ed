#include "host/common/show_seconds.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gm {

// Parses show times and converts them to ticks.
std::optional<double> readShowSeconds(std::string_view text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc() || stop != end || std::isnan(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

// The cap comes before the conversion, so "inf" becomes 1,000,000 s instead of overflowing the
// tick count.
Ticks showTicks(double seconds) { return secondsToTicks(std::min(seconds, kLatestShowSeconds)); }

} // namespace gm
