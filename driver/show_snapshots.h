// The FM chip's snapshots along the show run without keys (host/control/chip_snapshots.h),
// computed when the program is built by running that show and kept in the program as bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gm {

// How often along the show, and how far: links reach 600 s into it.
inline constexpr double kShowSnapshotEverySeconds = 5.0;
inline constexpr double kShowSnapshotsUntilSeconds = 600.0;

// Runs the show without keys with the Nuked core to `untilSeconds` and takes a snapshot at the
// first retrace edge at or after every `everySeconds`, as the table's bytes (of this build's
// identity, sealed).
std::vector<uint8_t> computeShowSnapshots(double everySeconds, double untilSeconds);

// The table built into the program.
std::span<const uint8_t> builtInShowSnapshots();

} // namespace gm
