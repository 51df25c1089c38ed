#include "driver/show_snapshots.h"

#include <memory>

#include "driver/demo.h"
#include "host/control/chip_snapshots.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"

namespace gm {

namespace {

// Takes a snapshot at the first edge at or after each moment of the schedule; stops the show
// after the last.
class SnapshotHost : public MachineHost {
  public:
    explicit SnapshotHost(const SnapshotSchedule& schedule)
        : denseEvery_(secondsToTicks(schedule.denseEverySeconds)),
          denseUntil_(secondsToTicks(schedule.denseUntilSeconds)),
          every_(secondsToTicks(schedule.everySeconds)), until_(secondsToTicks(schedule.untilSeconds)) {}
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        if (frame.time < next_) return;
        FmSnapshot snapshot;
        if (board->snapshotFm(snapshot)) snapshots.push_back(std::move(snapshot));
        next_ += next_ < denseUntil_ ? denseEvery_ : every_;
    }
    bool pollInput(Ticks now, KeyboardController&) override { return now < until_; }

    PcBoard* board = nullptr;
    std::vector<FmSnapshot> snapshots;

  private:
    Ticks denseEvery_;
    Ticks denseUntil_;
    Ticks every_;
    Ticks until_;
    Ticks next_ = 0;
};

// When each scene starts, and when the end scroller has shown its list once (where a headless
// run without a stop time ends).
class SceneStarts : public ShowEvents {
  public:
    void sceneStarting(int scene, Machine& machine) override {
        if (scene == static_cast<int>(starts.size())) starts.push_back(machine.board().now());
    }
    void scrollerCycleDone(Machine& machine) override {
        if (starts.size() == kSceneCount) starts.push_back(machine.board().now());
    }
    std::vector<Ticks> starts;
};

} // namespace

std::vector<uint8_t> computeShowSnapshots(const SnapshotSchedule& schedule) {
    SnapshotHost host(schedule);
    auto machine = std::make_unique<Machine>(host);
    NukedFmChip chip;
    machine->board().plugFmChip(&chip);
    host.board = &machine->board();
    SceneStarts events; // no keys: the end scroller repeats
    auto demo = std::make_unique<Demo>(*machine, events);
    demo->run();
    std::vector<uint8_t> table = snapshotTableHeader(static_cast<uint32_t>(host.snapshots.size()));
    for (const FmSnapshot& snapshot : host.snapshots) appendSnapshot(table, snapshot);
    appendSceneStarts(table, events.starts);
    sealSnapshotTable(table);
    return table;
}

} // namespace gm
