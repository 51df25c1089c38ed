// Fuzzes the chip snapshot table: its bytes as they come, and (when the first byte's lowest bit
// is set) the rest as the body of a table of this build, sealed with its length and checksum so
// that the reading of the snapshots is reached. Every snapshot the table gives is loaded into a
// Nuked chip, saved again and loaded into a second one.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/control/chip_snapshots.h"
#include "machine/fm/nuked_fm_chip.h"

namespace {

void useTable(std::span<const uint8_t> bytes) {
    const gm::ShowSnapshots table(bytes);
    if (table.check() != gm::TableCheck::Used) {
        if (table.size() != 0 || !table.sceneStarts().empty()) std::abort();
        return;
    }
    static gm::NukedFmChip chip;
    static gm::NukedFmChip second;
    gm::Ticks before = INT64_MIN;
    for (const gm::Ticks t : {INT64_MIN, gm::Ticks{-1}, gm::Ticks{0}, gm::Ticks{1}, INT64_MAX}) {
        const std::optional<gm::FmSnapshot> snapshot = table.latestAtOrBefore(t);
        if (!snapshot) continue;
        if (snapshot->time > t || snapshot->time < before) std::abort();
        before = snapshot->time;
        if (!chip.loadState(snapshot->chip)) continue;
        std::vector<uint8_t> saved;
        if (!chip.saveState(saved) || !second.loadState(saved)) std::abort();
    }
    for (const gm::Ticks start : table.sceneStarts()) (void)table.latestAtOrBefore(start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    useTable(bytes);
    if (size == 0 || (data[0] & 1) == 0) return 0;
    // A header of this build for the body that follows (its count and snapshots), then sealed.
    std::vector<uint8_t> table = gm::snapshotTableHeader(0);
    table.resize(table.size() - 4); // the body brings its own count
    table.insert(table.end(), bytes.begin() + 1, bytes.end());
    if (table.size() < 28) return 0;
    gm::sealSnapshotTable(table);
    useTable(table);
    return 0;
}
