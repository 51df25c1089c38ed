#include "host/control/chip_snapshots.h"

#include <algorithm>
#include <cstring>

namespace gm {

namespace {

constexpr char kMagic[4] = {'G', 'M', 'F', 'S'};
constexpr uint32_t kVersion = 2;

template <class T> void put(std::vector<uint8_t>& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

template <class T> bool take(std::span<const uint8_t>& in, T& value) {
    if (in.size() < sizeof(T)) return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= uint64_t{in[i]} << (8 * i);
    value = static_cast<T>(bits);
    in = in.subspan(sizeof(T));
    return true;
}

} // namespace

std::vector<uint8_t> snapshotTableHeader(uint32_t count) {
    std::vector<uint8_t> table(std::begin(kMagic), std::end(kMagic));
    put<uint32_t>(table, kVersion);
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

ShowSnapshots::ShowSnapshots(std::span<const uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), kMagic, 4) != 0) return;
    bytes = bytes.subspan(4);
    uint32_t version = 0, count = 0;
    if (!take(bytes, version) || version != kVersion || !take(bytes, count)) return;
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        uint32_t size = 0;
        if (!take(bytes, e.edge) || !take(bytes, e.time) || !take(bytes, e.output.previousIn) ||
            !take(bytes, e.output.previousOutQ16) || !take(bytes, size) || bytes.size() < size)
            return;
        e.chip = bytes.first(size);
        bytes = bytes.subspan(size);
        if (!entries.empty() && e.time <= entries.back().time) return;
        entries.push_back(e);
    }
    uint32_t scenes = 0;
    if (!take(bytes, scenes) || bytes.size() != size_t{scenes} * 8) return;
    std::vector<Ticks> starts(scenes);
    for (Ticks& t : starts) take(bytes, t);
    entries_ = std::move(entries);
    sceneStarts_ = std::move(starts);
}

std::optional<FmSnapshot> ShowSnapshots::latestAtOrBefore(Ticks t) const {
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), t,
                                        [](Ticks time, const Entry& e) { return time < e.time; });
    if (after == entries_.begin()) return std::nullopt;
    const Entry& latest = *(after - 1);
    FmSnapshot snapshot;
    snapshot.edge = latest.edge;
    snapshot.time = latest.time;
    snapshot.output = latest.output;
    snapshot.chip.assign(latest.chip.begin(), latest.chip.end());
    return snapshot;
}

void SnapshotTrail::atRetrace(const PcBoard& board, Ticks edgeTime) {
    if (edgeTime < next_) return;
    FmSnapshot snapshot;
    if (!board.snapshotFm(snapshot)) return;
    snapshots_.push_back(std::move(snapshot));
    while (next_ <= edgeTime) next_ += every_;
    if (snapshots_.size() >= kMostSnapshots) {
        std::deque<FmSnapshot> kept;
        for (size_t i = 0; i < snapshots_.size(); i += 2) kept.push_back(std::move(snapshots_[i]));
        snapshots_ = std::move(kept);
        every_ *= 2;
        next_ = (edgeTime / every_ + 1) * every_;
    }
}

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
    next_ = snapshots_.empty() ? 0 : (snapshots_.back().time / every_ + 1) * every_;
}

size_t SnapshotTrail::bytes() const {
    size_t total = 0;
    for (const FmSnapshot& s : snapshots_) total += sizeof s + s.chip.size();
    return total;
}

std::optional<FmSnapshot> snapshotForStart(Ticks t, const std::vector<KeyPress>& keys,
                                           const ShowSnapshots& table) {
    // The table holds up to the first key: the run is the show without keys until then.
    Ticks holdsUntil = t;
    for (const KeyPress& press : keys) holdsUntil = std::min(holdsUntil, press.pressAt);
    return table.latestAtOrBefore(holdsUntil);
}

SeekStart planSeek(Ticks t, const ShowControl& run, const SnapshotTrail& trail, const ShowSnapshots& table) {
    SeekStart start;
    start.keyList = run.keyListBefore(t);
    if (!start.keyList.empty()) start.keys = parseKeyList(start.keyList);
    start.skipTo = snapshotForStart(t, start.keys, table);
    const FmSnapshot* trailed = trail.latestAtOrBefore(t);
    if (trailed != nullptr && (!start.skipTo || trailed->time > start.skipTo->time)) start.skipTo = *trailed;
    return start;
}

} // namespace gm
