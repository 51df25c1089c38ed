// Snapshots of the FM chip along the show run without keys, so that a run that starts later
// (--from, a link to a moment) can leave the chip out up to the last one before its start: the
// chip is most of the cost of computing the show, and nothing else depends on it. They are
// computed when the program is built (by running that show) and kept in the program as bytes:
//
//   "GMFS", version (u32), count (u32), then per snapshot: edge (i64), time (i64), the output
//   capacitor's charge (i32 in, i64 out), the chip state's length (u32) and its bytes
//
// all little-endian. A chip state holds only for the core and the build that made it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/board/clock.h"
#include "machine/fm/fm_card.h"

namespace gm {

// How often along the show, and how far: links reach 600 s into it.
inline constexpr double kShowSnapshotEverySeconds = 5.0;
inline constexpr double kShowSnapshotsUntilSeconds = 600.0;

// Runs the show without keys with the Nuked core to `untilSeconds` and takes a snapshot at the
// first retrace edge at or after every `everySeconds`, as the table's bytes.
std::vector<uint8_t> computeShowSnapshots(double everySeconds, double untilSeconds);

// The table read from its bytes; empty when they are not a table.
class ShowSnapshots {
  public:
    explicit ShowSnapshots(std::span<const uint8_t> bytes);
    size_t size() const { return entries_.size(); }
    // The latest snapshot whose edge lies at or before `t`; nothing when the first one is later.
    std::optional<FmSnapshot> latestAtOrBefore(Ticks t) const;

  private:
    struct Entry {
        int64_t edge = 0;
        Ticks time = 0;
        CouplingCapacitor output;
        std::span<const uint8_t> chip;
    };
    std::vector<Entry> entries_;
};

// The table built into the program (empty in the tool that computes it).
std::span<const uint8_t> builtInShowSnapshots();

} // namespace gm
