#include "driver/show_snapshots.h"

#include <cstring>
#include <memory>

#include "driver/demo.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"

namespace gm {

namespace {

constexpr char kMagic[4] = {'G', 'M', 'F', 'S'};
constexpr uint32_t kVersion = 1;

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

// Takes a snapshot at the first edge at or after each step; stops the show after the last.
class SnapshotHost : public MachineHost {
  public:
    SnapshotHost(Ticks every, Ticks until, std::vector<uint8_t>& out)
        : every_(every), until_(until), out_(out) {}
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        if (frame.time < next_) return;
        FmSnapshot snapshot;
        if (board->snapshotFm(snapshot)) {
            put<int64_t>(out_, snapshot.edge);
            put<int64_t>(out_, snapshot.time);
            put<int32_t>(out_, snapshot.output.previousIn);
            put<int64_t>(out_, snapshot.output.previousOutQ16);
            put<uint32_t>(out_, static_cast<uint32_t>(snapshot.chip.size()));
            out_.insert(out_.end(), snapshot.chip.begin(), snapshot.chip.end());
            ++count;
        }
        next_ += every_;
    }
    bool pollInput(Ticks now, KeyboardController&) override { return now < until_; }

    PcBoard* board = nullptr;
    uint32_t count = 0;

  private:
    Ticks every_;
    Ticks until_;
    Ticks next_ = 0;
    std::vector<uint8_t>& out_;
};

} // namespace

std::vector<uint8_t> computeShowSnapshots(double everySeconds, double untilSeconds) {
    std::vector<uint8_t> table(std::begin(kMagic), std::end(kMagic));
    put<uint32_t>(table, kVersion);
    const size_t countAt = table.size();
    put<uint32_t>(table, 0);
    SnapshotHost host(secondsToTicks(everySeconds), secondsToTicks(untilSeconds), table);
    auto machine = std::make_unique<Machine>(host);
    NukedFmChip chip;
    machine->board().plugFmChip(&chip);
    host.board = &machine->board();
    ShowEvents events; // no keys: the end scroller repeats
    auto demo = std::make_unique<Demo>(*machine, events);
    demo->run();
    for (size_t i = 0; i < 4; ++i) table[countAt + i] = static_cast<uint8_t>(host.count >> (8 * i));
    return table;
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
    entries_ = std::move(entries);
}

std::optional<FmSnapshot> ShowSnapshots::latestAtOrBefore(Ticks t) const {
    const Entry* latest = nullptr;
    for (const Entry& e : entries_)
        if (e.time <= t) latest = &e;
    if (latest == nullptr) return std::nullopt;
    FmSnapshot snapshot;
    snapshot.edge = latest->edge;
    snapshot.time = latest->time;
    snapshot.output = latest->output;
    snapshot.chip.assign(latest->chip.begin(), latest->chip.end());
    return snapshot;
}

} // namespace gm
