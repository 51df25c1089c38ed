// The scopes of --view music stand still: the first minute of the show run headless as
// `--frames --view music --capture-fm` runs it (the pictures the frame outputs get, the VGM the
// capture writes), each panel's wave read back from each frame's pixels and the shifts between
// consecutive frames measured (tests/support/scope_steadiness.h). On a tonal channel no frame of
// a held note jumps and nearly every one stands still; over all frames that sound, note changes
// included, few jump. The figures are printed for each channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/show_run.h"
#include "host/fm_capture/fm_capture_file.h"
#include "host/headless/headless_host.h"
#include "host/music_view/music_view_layout.h"
#include "host/music_view/music_view_picture.h"
#include "host/music_view/pattern_text.h"
#include "host/music_view/shown_channels.h"
#include "host/outputs/music_view_pictures.h"
#include "host/outputs/music_view_tap.h"
#include "machine/fm/fm_cores.h"
#include "scenes/show_events.h"
#include "tests/host/music_view/built_in_song.h"
#include "tests/support/scope_steadiness.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

using testing::SteadinessFrame;

constexpr double kSeconds = 60.0;

// Each frame's traces, read from the picture the frame outputs get, and each channel's peak
// over the window before it.
class TraceReader : public Output {
  public:
    TraceReader(MusicViewPictures& pictures, const ShownChannels& shown)
        : pictures_(pictures), shown_(shown) {
        const PixelSize size = pictures.size();
        layout_ = layoutMusicView(size.width - pictures.showWidth(), size.height, shown.count);
    }
    void onChannelAudio(std::span<const FmChannelFrame> made) override {
        for (const FmChannelFrame& frame : made) {
            recent_[static_cast<size_t>(count_ % kRing)] = frame;
            ++count_;
        }
    }
    void onFrame(const FrameView& frame) override {
        if (frame.number == 0) return;
        const RgbPicture picture = pictures_.besideShowOf(frame);
        SteadinessFrame seen;
        seen.seconds = ticksToSeconds(frame.time);
        const int64_t end = std::min(count_, fmSamplesAt(frame.time));
        for (int k = 0; k < shown_.count; ++k) {
            const int channel = shown_.channel[static_cast<size_t>(k)];
            const PixelRect trace = scopeTraceRect(layout_, layout_.panels[static_cast<size_t>(k)]);
            const Rgb rgb = kVgaPalette[channelColor(channel)];
            seen.traces[static_cast<size_t>(channel)] =
                testing::traceFromPixels(picture.pixels, picture.strideBytes, 3, trace.x, trace.y,
                                         trace.width, trace.height, {rgb.r, rgb.g, rgb.b});
            seen.peak[static_cast<size_t>(channel)] = peakBefore(channel, end);
        }
        frames.push_back(std::move(seen));
    }
    void finish(Ticks) override {}

    std::vector<SteadinessFrame> frames;

  private:
    static constexpr int64_t kRing = 4096;
    int32_t peakBefore(int channel, int64_t end) const {
        const int64_t first =
            std::max<int64_t>(end - testing::kSteadinessWindowSamples, std::max<int64_t>(count_ - kRing, 0));
        if (first >= end) return 0;
        int64_t sum = 0;
        for (int64_t i = first; i < end; ++i)
            sum += recent_[static_cast<size_t>(i % kRing)][static_cast<size_t>(channel)];
        const int64_t mean = sum / (end - first);
        int64_t peak = 0;
        for (int64_t i = first; i < end; ++i)
            peak = std::max<int64_t>(
                peak, std::abs(recent_[static_cast<size_t>(i % kRing)][static_cast<size_t>(channel)] - mean));
        return static_cast<int32_t>(peak);
    }
    MusicViewPictures& pictures_;
    ShownChannels shown_;
    MusicViewLayout layout_{};
    std::vector<FmChannelFrame> recent_ = std::vector<FmChannelFrame>(kRing);
    int64_t count_ = 0;
};

struct Measured {
    std::vector<SteadinessFrame> frames;
    testing::VgmContent vgm;
};

// The first minute, once for every test here.
const Measured& firstMinute() {
    static const Measured measured = [] {
        ScratchFolder folder;
        const std::string vgmPath = (folder / "show.vgm").string();
        const ShownChannels shown = soundingChannels(testing::builtInSong());
        Measured m;
        {
            HeadlessHost host({.until = secondsToTicks(kSeconds)});
            MusicViewPictures pictures;
            host.addOutput(pictures);
            TraceReader reader(pictures, shown);
            host.addOutput(reader);
            const std::unique_ptr<Output> capture =
                openFmCapture(vgmPath, FmCaptureFormat::Vgm, showMusicTags());
            host.addOutput(*capture);
            MusicViewTap tap(host, pictures);
            const std::unique_ptr<FmChip> chip = makeFmChip(FmCore::Nuked);
            ShowEvents events;
            ShowRun show(tap, *chip, true, events, [&](const PcBoard& board) {
                return host.start(board, HeadlessHost::kLeadFromPowerOn);
            });
            pictures.watch(show.demo.song, show.demo.player);
            show.run();
            host.finish(show.machine.board().now());
            m.frames = std::move(reader.frames);
        }
        m.vgm = testing::parseVgm(testing::readFile(vgmPath));
        return m;
    }();
    return measured;
}

// What each channel of the song must come to. Held notes: the share of pairs that jump (more
// than 5 % of the width) and the share that stand still; all pairs that sound: the share that
// jump. The held notes of channels 1 and 6 never jump and nearly all stand still. Channels 2 and 4
// are bounded by the figures another scope renderer reached on the same minute (correlation of
// each window with the wave it drew, 40 ms windows, measured alike) where this view does better,
// and otherwise by this view's own before the chip's registers placed its scopes.
// Channels 3 and 5 feed back into themselves, and are bounded by this view's own figures: their
// waves do not repeat with the chip's cycle (held at one phase of it, channel 3 creeps a pixel a
// frame and stands still in 30 % of the pairs, channel 5 in 0.3 %), so they are placed where they
// look most like the wave drawn before. Channel 3 nearly repeats, each period's spike a little
// different: its one jump is a whole period (120 samples) that the samples' likeness and the
// picture read differently. Channel 5 at 4.2 kHz is near noise while it is loud (its volume set
// anew under a held key): on 18 of its 22 pairs that jump, no window the frame may reach
// correlates with the one drawn before by more than 0.21, so no placement lines them up; the
// other 4 moved by a quarter of a frame, the picture showing that shift as it is.
struct ChannelGoal {
    int channel; // counted from 1
    double heldJumpsAtMost, heldStillAtLeast, soundingJumpsAtMost;
};
constexpr ChannelGoal kGoals[] = {
    {1, 0.0, 0.99, 0.1165},     // tonal
    {2, 0.0, 0.0, 0.217},       // an arpeggio on every tick: never held
    {3, 0.0007, 0.876, 0.0486}, // tonal, feeding back
    {4, 0.253, 0.06, 0.505},    // slides and drums
    {5, 0.0757, 0.749, 0.2352}, // tonal, feeding back at 4.2 kHz: near noise
    {6, 0.0, 0.99, 0.0324},     // tonal
};

TEST(ScopeSteadiness, HeldNotesStandStillAndFewFramesJump) {
    const Measured& m = firstMinute();
    ASSERT_GT(m.frames.size(), 4000u);
    ASSERT_TRUE(m.vgm.ended);
    const auto figures = testing::steadinessOf(m.frames, testing::keyLogsOf(m.vgm));
    std::printf("channel | held: pairs, median px, p95 px, jumps, still | sounding: pairs, jumps, still\n");
    for (int c = 0; c < kFmChannels; ++c) {
        const auto& f = figures[static_cast<size_t>(c)];
        if (f.sounding.pairs == 0) continue;
        std::printf("%d | %d %.0f %.0f %.2f%% %.1f%% | %d %.2f%% %.1f%%\n", c + 1, f.held.pairs,
                    f.held.medianPx, f.held.p95Px, 100 * f.held.jumpShare, 100 * f.held.stillShare,
                    f.sounding.pairs, 100 * f.sounding.jumpShare, 100 * f.sounding.stillShare);
    }
    for (const ChannelGoal& goal : kGoals) {
        const auto& f = figures[static_cast<size_t>(goal.channel - 1)];
        SCOPED_TRACE("channel " + std::to_string(goal.channel));
        EXPECT_GT(f.sounding.pairs, 1000);
        EXPECT_LE(f.held.jumpShare, goal.heldJumpsAtMost);
        EXPECT_GE(f.held.stillShare, goal.heldStillAtLeast);
        EXPECT_LE(f.sounding.jumpShare, goal.soundingJumpsAtMost);
        if (goal.heldStillAtLeast > 0.0) {
            EXPECT_GT(f.held.pairs, 250);
        }
    }
}

} // namespace
} // namespace gm
