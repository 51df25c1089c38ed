// The FM chip's snapshots along the show run without keys (host/control/chip_snapshots.h),
// computed when the program is built by running that show and kept in the program as bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gm {

// How often along the show, and how far. A run that goes on from a moment computes the chip
// from the snapshot before it, which is most of what a seek costs: two a second through the
// show without keys (it ends at 115 s), where viewers move most, and one every 5 s after that,
// as far as links reach (600 s), to keep the table small.
struct SnapshotSchedule {
    double denseEverySeconds = 0.5;
    double denseUntilSeconds = 120.0;
    double everySeconds = 5.0;
    double untilSeconds = 600.0;
};
inline constexpr SnapshotSchedule kShowSnapshotSchedule{};

// Runs the show without keys with the Nuked core to the schedule's end and takes a snapshot at
// the first retrace edge at or after each of its moments, as the table's bytes (of this build's
// identity, sealed).
std::vector<uint8_t> computeShowSnapshots(const SnapshotSchedule& schedule);

// The table built into the program.
std::span<const uint8_t> builtInShowSnapshots();

} // namespace gm
