#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "driver/demo.h"
#include "machine/board/scanout.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

// FNV-1a over bytes.
struct Hash {
    uint64_t value = 0xCBF29CE484222325ULL;
    void add(const void* data, size_t count) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) value = (value ^ bytes[i]) * 0x100000001B3ULL;
    }
};

// Hashes what the show shows and plays from a moment on, for ten seconds, and can take the FM
// chip's snapshot at the first retrace edge at or after a moment.
class WatchingHost : public MachineHost {
  public:
    WatchingHost(Ticks from, std::optional<Ticks> snapshotAt) : from_(from), snapshotAt_(snapshotAt) {}

    void onAudio(std::span<const int16_t> samples) override {
        if (counting_) {
            samples_.add(samples.data(), samples.size_bytes());
            sampleCount_ += static_cast<int64_t>(samples.size());
        }
    }
    void onRetrace(const FrameView& frame) override {
        if (snapshotAt_ && !snapshot && frame.time >= *snapshotAt_) {
            snapshot.emplace();
            if (!board->snapshotFm(*snapshot)) snapshot.reset();
        }
        if (frame.time >= from_) {
            counting_ = true;
            scanOut(frame, *scan_);
            frames_.add(&scan_->width, sizeof scan_->width);
            frames_.add(scan_->pixels.data(), static_cast<size_t>(scan_->width * scan_->height));
            frames_.add(scan_->palette.data(), scan_->palette.size());
        }
        end_ = frame.time >= from_ + secondsToTicks(10);
    }
    bool pollInput(Ticks, KeyboardController&) override { return !end_; }

    PcBoard* board = nullptr;
    std::optional<FmSnapshot> snapshot;
    uint64_t frames() const { return frames_.value; }
    uint64_t samples() const { return samples_.value; }
    int64_t sampleCount() const { return sampleCount_; }

  private:
    Ticks from_;
    std::optional<Ticks> snapshotAt_;
    bool counting_ = false;
    bool end_ = false;
    std::unique_ptr<IndexedFrame> scan_ = std::make_unique<IndexedFrame>();
    Hash frames_, samples_;
    int64_t sampleCount_ = 0;
};

// Runs the show until ten seconds after `from` and hashes what it showed and played from there.
// With `skipTo` the run leaves the FM chip out until that snapshot's edge.
void runShow(WatchingHost& host, const FmSnapshot* skipTo) {
    Machine machine(host);
    NukedFmChip chip;
    machine.board().plugFmChip(&chip);
    host.board = &machine.board();
    if (skipTo != nullptr) machine.board().skipFmUntil(*skipTo);
    ShowEvents events;
    Demo demo(machine, events);
    demo.run();
    EXPECT_TRUE(machine.board().fmSkipHeld());
}

struct Moment {
    const char* name;
    double seconds;
};

class FmSnapshotInEachScene : public ::testing::TestWithParam<Moment> {};

// A run that leaves the chip out up to a moment and takes the chip's state there from another
// run shows and plays exactly what a run from the start does, for the ten seconds after.
TEST_P(FmSnapshotInEachScene, ARunThatSkipsTheChipToASnapshotPlaysAsARunFromTheStart) {
    // The straight run hashes from the edge where it takes the snapshot.
    const Ticks at = secondsToTicks(GetParam().seconds);
    WatchingHost straight(at, at);
    runShow(straight, nullptr);
    ASSERT_TRUE(straight.snapshot.has_value());
    const FmSnapshot snapshot = *straight.snapshot;

    WatchingHost skipped(snapshot.time, std::nullopt);
    runShow(skipped, &snapshot);
    EXPECT_GT(straight.sampleCount(), 10 * kFmSampleRateHz - 1000);
    EXPECT_EQ(skipped.sampleCount(), straight.sampleCount());
    EXPECT_EQ(skipped.samples(), straight.samples());
    EXPECT_EQ(skipped.frames(), straight.frames());
}

INSTANTIATE_TEST_SUITE_P(Show, FmSnapshotInEachScene,
                         ::testing::Values(Moment{"Title", 5}, Moment{"TextPlasma", 22},
                                           Moment{"Rotozoomer", 52}, Moment{"Wireframe", 72.5},
                                           Moment{"EndScroller", 95}),
                         CaseName());

// A snapshot of another run, whose edge this run does not come to at that time, is not taken:
// the chip stays silent and the board says so.
TEST(FmSnapshot, OneThatDoesNotFitTheRunLeavesTheChipSilent) {
    WatchingHost straight(secondsToTicks(3), secondsToTicks(3));
    runShow(straight, nullptr);
    ASSERT_TRUE(straight.snapshot.has_value());
    FmSnapshot misplaced = *straight.snapshot;
    misplaced.time += 1;

    WatchingHost host(misplaced.time, std::nullopt);
    Machine machine(host);
    NukedFmChip chip;
    machine.board().plugFmChip(&chip);
    machine.board().skipFmUntil(misplaced);
    ShowEvents events;
    Demo demo(machine, events);
    demo.run();
    EXPECT_FALSE(machine.board().fmSkipHeld());
    Hash zeros;
    // Ten seconds of silence hash as ten seconds of zero samples.
    const std::vector<int16_t> nothing(static_cast<size_t>(host.sampleCount()), 0);
    zeros.add(nothing.data(), nothing.size() * sizeof(int16_t));
    EXPECT_EQ(host.samples(), zeros.value);
}

} // namespace
} // namespace gm
