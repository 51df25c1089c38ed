/*
 * Writes, checks and searches saved states of the FM chip, so that a show can be taken up near a
 * given time. A table is built in a fixed order: snapshotTableHeader, one appendSnapshot per
 * snapshot, appendSceneStarts, then sealSnapshotTable. ShowSnapshots reads such a table back and
 * refuses it whole at the first check that fails. SnapshotTrail gathers snapshots while a show
 * runs and thins them as they pile up. Both searches depend on the snapshots being in order of
 * time.
 */
#include "host/control/chip_snapshots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chip_table_identity.h"

namespace gm {

namespace {

constexpr char kMagic[4] = {'G', 'M', 'F', 'S'};
constexpr uint32_t kVersion = 3;
// Where the header's fields lie.
constexpr size_t kIdentityAt = 8;
constexpr size_t kLengthAt = 16;
constexpr size_t kChecksumAt = 20;
// 4 bytes of magic, 4 of version, 8 of identity, 4 of length and 8 of checksum make 28;
// snapshotTableHeader must write them in this order.
constexpr size_t kCountAt = 28; // the snapshots follow the count

// Lowest byte first, whatever the host's own order: 0x01020304 is written as 04 03 02 01.
template <class T> void put(std::vector<uint8_t>& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

template <class T> void putAt(std::vector<uint8_t>& out, size_t at, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

template <class T> bool take(std::span<const uint8_t>& in, T& value) {
    if (in.size() < sizeof(T)) return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t{in[i]} << (8 * i);
    value = static_cast<T>(bits);
    in = in.subspan(sizeof(T));
    return true;
}

// The caller must have checked that the field lies inside `bytes`: an offset past the end is
// undefined, and a field cut short reads as 0.
template <class T> T at(std::span<const uint8_t> bytes, size_t offset) {
    T value{};
    std::span<const uint8_t> field = bytes.subspan(offset);
    take(field, value);
    return value;
}

uint64_t fnv1a64(uint64_t hash, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ULL;
    return hash;
}

// The checksum of a whole table: every byte but the checksum's own.
uint64_t checksumOf(std::span<const uint8_t> table) {
    const uint64_t head = fnv1a64(0xCBF29CE484222325ULL, table.first(kChecksumAt));
    return fnv1a64(head, table.subspan(kChecksumAt + 8));
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

uint64_t chipTableIdentity() { return kChipTableIdentity; }

// `count` must equal the number of appendSnapshot calls that follow, since read takes that many
// entries before it looks for the scene starts.
std::vector<uint8_t> snapshotTableHeader(uint32_t count, uint64_t identity) {
    std::vector<uint8_t> table(std::begin(kMagic), std::end(kMagic));
    put<uint32_t>(table, kVersion);
    put<uint64_t>(table, identity);
    put<uint32_t>(table, 0); // the length and the checksum, once sealed
    put<uint64_t>(table, 0);
    put<uint32_t>(table, count);
    return table;
}

void appendSnapshot(std::vector<uint8_t>& table, const FmSnapshot& snapshot) {
    put<int64_t>(table, snapshot.edge);
    put<int64_t>(table, snapshot.time);
    put<int32_t>(table, snapshot.output.previousIn);
    put<int64_t>(table, snapshot.output.previousOutQ16);
    put<uint32_t>(table, static_cast<uint32_t>(snapshot.chip.size()));
    table.insert(table.end(), snapshot.chip.begin(), snapshot.chip.end());
}

void appendSceneStarts(std::vector<uint8_t>& table, std::span<const Ticks> starts) {
    put<uint32_t>(table, static_cast<uint32_t>(starts.size()));
    for (const Ticks t : starts) put<int64_t>(table, t);
}

void sealSnapshotTable(std::vector<uint8_t>& table) {
    putAt<uint32_t>(table, kLengthAt, static_cast<uint32_t>(table.size()));
    // Comes last because the checksum covers the length just written.
    putAt<uint64_t>(table, kChecksumAt, checksumOf(table));
}

ShowSnapshots::ShowSnapshots(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        why_ = "no chip snapshot table";
        return;
    }
    check_ = TableCheck::Refused;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        why_ = "not a chip snapshot table";
        return;
    }
    // Checked before the fields after it, whose places and meaning hold for this version only.
    if (const auto version = at<uint32_t>(bytes, 4); version != kVersion) {
        why_ = "a chip snapshot table of format version " + std::to_string(version) + ", not " +
               std::to_string(kVersion);
        return;
    }
    if (bytes.size() < kCountAt + 4) {
        why_ = "a chip snapshot table cut short in its header";
        return;
    }
    if (const auto identity = at<uint64_t>(bytes, kIdentityAt); identity != chipTableIdentity()) {
        why_ = "a chip snapshot table of another build (identity " + hex(identity) + ", this build's is " +
               hex(chipTableIdentity()) + ")";
        return;
    }
    if (const auto length = at<uint32_t>(bytes, kLengthAt); length != bytes.size()) {
        why_ = "a chip snapshot table of " + std::to_string(length) + " bytes, of which " +
               std::to_string(bytes.size()) + " came";
        return;
    }
    if (at<uint64_t>(bytes, kChecksumAt) != checksumOf(bytes)) {
        why_ = "a chip snapshot table whose checksum does not match its bytes";
        return;
    }
    // read may have stored some entries before it failed, so they are cleared and a refused table
    // offers none.
    if (!read(bytes.subspan(kCountAt))) {
        entries_.clear();
        sceneStarts_.clear();
        why_ = "a chip snapshot table whose snapshots do not read as its format";
        return;
    }
    check_ = TableCheck::Used;
    why_ = std::to_string(entries_.size()) + " chip snapshots of this build";
}

// From the count on; false when the bytes are not of the format.
bool ShowSnapshots::read(std::span<const uint8_t> bytes) {
    uint32_t count = 0;
    if (!take(bytes, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        uint32_t size = 0;
        // The size is compared with the bytes left before it is used, so a count or size that is
        // too large ends in a refusal, not in a read past the end.
        if (!take(bytes, e.edge) || !take(bytes, e.time) || !take(bytes, e.output.previousIn) ||
            !take(bytes, e.output.previousOutQ16) || !take(bytes, size) || bytes.size() < size)
            return false;
        e.chip = bytes.first(size);
        bytes = bytes.subspan(size);
        // Times must rise strictly, as the binary search in latestAtOrBefore needs them in order;
        // a repeated time is refused too.
        if (!entries_.empty() && e.time <= entries_.back().time) return false;
        entries_.push_back(e);
    }
    uint32_t scenes = 0;
    // Exactly the scene starts must remain: 3 scenes need 24 bytes, and one byte more or less is
    // refused. This also bounds the resize below.
    if (!take(bytes, scenes) || bytes.size() != size_t{scenes} * 8) return false;
    sceneStarts_.resize(scenes);
    for (Ticks& t : sceneStarts_) take(bytes, t);
    return true;
}

std::optional<FmSnapshot> ShowSnapshots::latestAtOrBefore(Ticks t) const {
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), t,
                                        [](Ticks time, const Entry& e) { return time < e.time; });
    // The search finds the first entry later than `t`, and the one before it is the answer. With
    // entries at 100, 200 and 300, a `t` of 200 gives the one at 200, and a `t` of 50 gives
    // nothing.
    if (after == entries_.begin()) return std::nullopt;
    const Entry& latest = *(after - 1);
    FmSnapshot snapshot;
    snapshot.edge = latest.edge;
    snapshot.time = latest.time;
    snapshot.output = latest.output;
    snapshot.chip.assign(latest.chip.begin(), latest.chip.end());
    return snapshot;
}

void SnapshotTrail::atRetrace(const FmSnapshotSource& chip, Ticks edgeTime) {
    if (edgeTime < next_) return;
    FmSnapshot snapshot;
    // On failure next_ stays as it is, so the next retrace tries again.
    if (!chip.snapshotFm(snapshot)) return;
    snapshots_.push_back(std::move(snapshot));
    while (next_ <= edgeTime) next_ += every_;
    // At the limit every second snapshot goes and the spacing doubles, so the count stays bounded
    // however long the show runs. If every_ becomes 20 at an edge time of 45, next_ becomes 60,
    // the first multiple after it.
    if (snapshots_.size() >= kMostSnapshots) {
        std::deque<FmSnapshot> kept;
        for (size_t i = 0; i < snapshots_.size(); i += 2) kept.push_back(std::move(snapshots_[i]));
        snapshots_ = std::move(kept);
        every_ *= 2;
        next_ = (edgeTime / every_ + 1) * every_;
    }
}

// The pointer leads into the trail itself, so it must not be kept across a dropAfter or an
// atRetrace that thins the snapshots. It is null when `t` lies before the first one.
const FmSnapshot* SnapshotTrail::latestAtOrBefore(Ticks t) const {
    const FmSnapshot* latest = nullptr;
    for (const FmSnapshot& s : snapshots_) {
        if (s.time > t) break;
        latest = &s;
    }
    return latest;
}

void SnapshotTrail::dropAfter(Ticks t) {
    while (!snapshots_.empty() && snapshots_.back().time > t) snapshots_.pop_back();
    // Moves next_ back as well, or no snapshots would be taken again until the show had passed its
    // old value. With none left it is 0, so the next retrace takes one.
    next_ = snapshots_.empty() ? 0 : (snapshots_.back().time / every_ + 1) * every_;
}

size_t SnapshotTrail::bytes() const {
    size_t total = 0;
    for (const FmSnapshot& s : snapshots_) total += sizeof s + s.chip.size();
    return total;
}

} // namespace gm
