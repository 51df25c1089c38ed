// Show times on the command line: --until and the times of a key list read the same numbers,
// anything std::from_chars reads as a decimal or exponent form ("12", "12.5", ".5", "1e1",
// "inf"), but no sign, no NaN and nothing after the number.
#pragma once

#include <optional>
#include <string_view>

#include "machine/board/clock.h"

namespace gm {

// The latest show time a run stops at, a million seconds (about eleven and a half days): far
// beyond any capture anyone makes, and within what every output's counters hold but the VGM's
// (checked on its own). Key times past it are capped to it.
inline constexpr double kLatestShowSeconds = 1e6;

// The number of seconds `text` says, or nothing when it is not such a number or below 0.
std::optional<double> readShowSeconds(std::string_view text);

// The tick count of a time read so, capped at kLatestShowSeconds.
Ticks showTicks(double seconds);

} // namespace gm
