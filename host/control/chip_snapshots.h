// Snapshots of the FM chip along a run, so that a run that goes on from a later moment (a start
// time, a link to a moment, a seek) can leave the chip out up to the last one before it: the
// chip is most of the cost of computing the show, and nothing else of the show depends on it.
//
// Two kinds: a table of the show run without keys, computed when the program is built and kept
// in it as bytes, which holds for any run with no key before its snapshot; and the trail a run
// leaves as it plays, one a second, which holds for a run that goes on from a moment sought with
// the same keys before it. The table's bytes:
//
//   "GMFS", version (u32), the identity of the build that made it (u64), the table's length in
//   bytes (u32), its checksum (u64: FNV-1a 64 over every byte of the table but its own eight),
//   count (u32), then per snapshot: edge (i64), time (i64), the output capacitor's charge (i32
//   in, i64 out), the chip state's length (u32) and its bytes; then the number of times (u32)
//   and the show time each scene starts at in that run, and the one at which the end scroller
//   has shown its list once (i64 each)
//
// all little-endian. A chip state holds only for the core and the build that made it: the
// identity is a hash of the sources that shape the chip's state and the show's run, and of the
// target compiled for (tools/chip_table_identity.cmake), and a table of another identity is
// refused, as is one whose length or checksum does not match its bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/board/clock.h"
#include "machine/fm/fm_card.h"

namespace gm {

// The identity of this build's tables: a table of any other is refused.
uint64_t chipTableIdentity();

// The table's bytes: its header for `count` snapshots (of this build, unless told otherwise), a
// snapshot appended, at the end the scenes' start times, and then its length and checksum
// written into the header (the last step: a change after it makes the table refused).
std::vector<uint8_t> snapshotTableHeader(uint32_t count, uint64_t identity = chipTableIdentity());
void appendSnapshot(std::vector<uint8_t>& table, const FmSnapshot& snapshot);
void appendSceneStarts(std::vector<uint8_t>& table, std::span<const Ticks> starts);
void sealSnapshotTable(std::vector<uint8_t>& table);

// What became of a table's bytes: used; refused (not a table of this build, or damaged), when
// the runs compute the chip in full; or missing (no bytes at all).
enum class TableCheck { Used, Refused, Missing };

// The table read from its bytes (which must outlive it); empty unless it is used.
class ShowSnapshots {
  public:
    explicit ShowSnapshots(std::span<const uint8_t> bytes);
    TableCheck check() const { return check_; }
    // Briefly, why it was used, refused or missing, for the host to report.
    const std::string& why() const { return why_; }
    size_t size() const { return entries_.size(); }
    // The latest snapshot at or before `t`; nothing when the first one is later.
    std::optional<FmSnapshot> latestAtOrBefore(Ticks t) const;
    // When each scene starts in the show run without keys, and (the last) when its end scroller
    // has shown its list once.
    const std::vector<Ticks>& sceneStarts() const { return sceneStarts_; }

  private:
    struct Entry {
        int64_t edge = 0;
        Ticks time = 0;
        CouplingCapacitor output;
        std::span<const uint8_t> chip;
    };
    bool read(std::span<const uint8_t> bytes);

    std::vector<Entry> entries_;
    std::vector<Ticks> sceneStarts_;
    TableCheck check_ = TableCheck::Missing;
    std::string why_;
};

// The snapshots a run takes as it plays: one at the first retrace edge at or after every whole
// second of show time. Bounded: with kMostSnapshots taken, every other one goes and they are taken
// half as often from then on. A snapshot of the Nuked core is 4.4 KB natively and 2.8 KB in the
// page, so the trail holds at most about 18 MB and 12 MB.
class SnapshotTrail {
  public:
    static constexpr size_t kMostSnapshots = 4096;

    // At a retrace edge, from the host's onRetrace.
    void atRetrace(const FmSnapshotSource& chip, Ticks edgeTime);
    // The latest snapshot at or before `t`, or null.
    const FmSnapshot* latestAtOrBefore(Ticks t) const;
    // A run that goes on from `t`: the snapshots after it belong to a run that is gone.
    void dropAfter(Ticks t);
    size_t size() const { return snapshots_.size(); }
    size_t bytes() const;

  private:
    std::deque<FmSnapshot> snapshots_;
    Ticks every_ = secondsToTicks(1);
    Ticks next_ = 0;
};

} // namespace gm
