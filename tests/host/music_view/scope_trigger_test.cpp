/*
 * Plays tones, glides, silence and noise into a ChannelHistory, a 70th of a second at a time, and
 * checks where ScopeTrigger places the stretch of samples that a scope shows. For a steady tone
 * successive windows must begin at the same point of the wave, so that the picture stands still;
 * without a period the window simply ends with the sound heard. The samples are pushed first and
 * then follow is called with the moment heard. The trigger remembers its last place, so a result
 * can depend on the calls since its last reset.
 */
#include "host/music_view/scope_trigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/music_view/scope_trace.h"
#include "tests/host/music_view/synthetic_channels.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

using testing::channelFrames;
using testing::frameEnd;
using testing::Tone;
using testing::Wave;

constexpr double kPanelWidthPx = 400.0;
constexpr double kSamplesPerPixel = kScopeWindowSamples / kPanelWidthPx;

// How far the wave drawn moves between two windows of a tone of period `period`: the shift of
// the window's start, to the nearest whole number of periods, in pixels of a 400-pixel panel.
double movePx(int64_t before, int64_t after, double period) {
    const double shift = static_cast<double>(after - before);
    return std::abs(shift - period * std::round(shift / period)) / kSamplesPerPixel;
}

// Plays `tone` on channel 0 for `frames` pictures; `change` is called before each one.
struct ScopeRun {
    template <typename Change> void play(int frames, Change change) {
        for (int frame = 1; frame <= frames; ++frame) {
            change(frame, tone);
            // channelFrames moves the phase on in this copy, so the tone is taken back afterwards;
            // otherwise each picture would start the wave again at the old phase.
            std::vector<Tone> tones{tone};
            history.push(channelFrames(tones, frameEnd(frame - 1), frameEnd(frame)));
            tone = tones[0];
            // windows[k] belongs to picture k + 1, as pictures count from 1 and the vector from 0.
            windows.push_back(trigger.follow(history, 0, frameEnd(frame)));
        }
    }
    void play(int frames) {
        play(frames, [](int, Tone&) {});
    }
    Tone tone;
    ChannelHistory history;
    ScopeTrigger trigger;
    std::vector<ScopeWindow> windows;
};

struct HeldNote {
    const char* name;
    Wave wave;
    double frequencyHz;
};

class ScopeTriggerHeldNote : public ::testing::TestWithParam<HeldNote> {};

TEST_P(ScopeTriggerHeldNote, StandsStillAndNeverGoesBack) {
    const HeldNote& note = GetParam();
    ScopeRun run;
    // The offset keeps the wave off centre, so a steady picture cannot hang on the signal being
    // balanced about zero.
    run.tone = {.wave = note.wave, .frequencyHz = note.frequencyHz, .amplitude = 2500, .offset = 300};
    run.play(120);
    const double period = kFmSampleRateHz / note.frequencyHz;
    for (size_t k = 1; k < run.windows.size(); ++k) {
        ASSERT_GE(run.windows[k].first, run.windows[k - 1].first) << "frame " << k;
        ASSERT_LE(run.windows[k].first + kScopeWindowSamples, frameEnd(static_cast<int>(k + 1)));
        if (k < 8) continue; // the first windows reach back before the note began
        EXPECT_LE(movePx(run.windows[k - 1].first, run.windows[k].first, period), 1.0) << "frame " << k;
        // The allowance is 2 samples for periods up to 200 and 1 % of the period above that.
        EXPECT_NEAR(run.windows[k].periodSamples, period, std::max(2.0, period * 0.01)) << "frame " << k;
        EXPECT_FALSE(run.windows[k].silent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ScopeTriggerHeldNote,
    ::testing::Values(HeldNote{"sine_65Hz", Wave::Sine, 65.4}, HeldNote{"sine_261Hz", Wave::Sine, 261.63},
                      HeldNote{"sine_1kHz", Wave::Sine, 1046.5},
                      HeldNote{"square_110Hz", Wave::Square, 110.0},
                      HeldNote{"square_440Hz", Wave::Square, 440.0}, HeldNote{"saw_147Hz", Wave::Saw, 146.83},
                      HeldNote{"fm_196Hz", Wave::Fm, 196.0}, HeldNote{"fm_32Hz", Wave::Fm, 32.7}),
    CaseName());

struct PitchChange {
    const char* name;
    Wave wave;
    double fromHz, toHz;
};

class ScopeTriggerPitchChange : public ::testing::TestWithParam<PitchChange> {};

TEST_P(ScopeTriggerPitchChange, LocksOntoTheNewPeriodWithinAFewFrames) {
    const PitchChange& change = GetParam();
    constexpr int kChangeFrame = 40, kLockFrames = 5;
    ScopeRun run;
    run.tone = {.wave = change.wave, .frequencyHz = change.fromHz, .amplitude = 3000};
    run.play(100, [&](int frame, Tone& tone) {
        if (frame == kChangeFrame) tone.frequencyHz = change.toHz;
    });
    const double period = kFmSampleRateHz / change.toHz;
    // The first k is 45, picture 46: pictures 40 to 45 already have the new pitch but are left out
    // while the trigger finds it.
    for (size_t k = kChangeFrame + kLockFrames; k < run.windows.size(); ++k) {
        EXPECT_NEAR(run.windows[k].periodSamples, period, std::max(2.0, period * 0.01)) << "frame " << k;
        EXPECT_LE(movePx(run.windows[k - 1].first, run.windows[k].first, period), 1.0) << "frame " << k;
    }
    for (size_t k = 1; k < run.windows.size(); ++k) ASSERT_GE(run.windows[k].first, run.windows[k - 1].first);
}

INSTANTIATE_TEST_SUITE_P(Tones, ScopeTriggerPitchChange,
                         ::testing::Values(PitchChange{"sine_up_a_fifth", Wave::Sine, 220.0, 329.63},
                                           PitchChange{"square_down_an_octave", Wave::Square, 392.0, 196.0},
                                           PitchChange{"fm_up_a_semitone", Wave::Fm, 130.81, 138.59},
                                           PitchChange{"saw_down_two_octaves", Wave::Saw, 523.25, 130.81}),
                         CaseName());

TEST(ScopeTrigger, SilentAndNearlySilentChannelsAreFlatAndUnshifted) {
    // With the offset of -40, amplitude 10 swings between -30 and -50. Neither this ripple nor the
    // constant level counts as sound.
    for (int32_t amplitude : {0, 10}) {
        ScopeRun run;
        run.tone = {.wave = Wave::Square, .frequencyHz = 300.0, .amplitude = amplitude, .offset = -40};
        run.play(20);
        // (From the third picture on: the first windows reach before the stream began.)
        for (size_t k = 3; k < run.windows.size(); ++k) {
            const ScopeWindow& w = run.windows[k];
            EXPECT_TRUE(w.silent) << amplitude;
            EXPECT_EQ(w.periodSamples, 0);
            // The end is rounded down to a multiple of four samples: 1003 / 4 * 4 is 1000.
            EXPECT_EQ(w.first + kScopeWindowSamples, frameEnd(static_cast<int>(k + 1)) / 4 * 4)
                << "ends with the sound heard";
        }
        // Filled with 99 so that a point scopeTrace did not write would fail the check for zero.
        std::vector<int16_t> points(400, 99);
        scopeTrace(run.history, 0, run.windows.back(), 50, points);
        EXPECT_TRUE(std::all_of(points.begin(), points.end(), [](int16_t y) { return y == 0; })) << amplitude;
    }
}

TEST(ScopeTrigger, NoiseHasNoPeriodAndIsDrawnUnshifted) {
    ChannelHistory history;
    ScopeTrigger trigger;
    uint32_t seed = 12345;
    for (int frame = 1; frame <= 30; ++frame) {
        std::vector<FmChannelFrame> block(static_cast<size_t>(frameEnd(frame) - frameEnd(frame - 1)));
        for (FmChannelFrame& f : block) {
            seed = seed * 1664525u + 1013904223u;
            // The top 12 bits give 0 to 4095, moved to -2048 to 2047. The fixed seed makes the
            // same noise on each run.
            f[0] = static_cast<int32_t>(seed >> 20) - 2048;
        }
        history.push(block);
        const ScopeWindow& w = trigger.follow(history, 0, frameEnd(frame));
        if (frame < 3) continue;
        // Noise is told from silence by this flag, since both have a period of 0.
        EXPECT_FALSE(w.silent);
        EXPECT_EQ(w.periodSamples, 0) << frame;
        EXPECT_EQ(w.first + kScopeWindowSamples, frameEnd(frame) / 4 * 4) << frame;
    }
}

// Tones, glides, silence and noise one after another, the host's moment now and then held (a
// pause) or lagging: the window's place only ever moves on, and never past the sound heard.
TEST(ScopeTrigger, NeverGoesBackWhateverItHears) {
    ChannelHistory history;
    ScopeTrigger trigger;
    Tone tone{.wave = Wave::Fm, .frequencyHz = 110.0};
    uint32_t seed = 99;
    int64_t pushed = 0, heard = 0, lastFirst = std::numeric_limits<int64_t>::min();
    for (int frame = 1; frame <= 700; ++frame) {
        seed = seed * 1664525u + 1013904223u;
        // Changes each 35 pictures and repeats after 175: 1 is silence, 3 a glide, 4 a tone with
        // noise added, 0 and 2 tones of steady pitch.
        const int segment = frame / 35 % 5;
        if (frame % 35 == 0) tone.frequencyHz = 40.0 + static_cast<double>(seed % 1500);
        tone.wave = static_cast<Wave>(seed % 4);
        std::vector<FmChannelFrame> block(static_cast<size_t>(frameEnd(frame) - pushed));
        for (FmChannelFrame& f : block) {
            if (segment == 3) tone.frequencyHz *= 1.00002; // a glide
            f[0] = segment == 1 ? 0 : tone.next();
            if (segment == 4)
                f[0] += static_cast<int32_t>((seed = seed * 1664525u + 1013904223u) >> 22) - 512;
        }
        history.push(block);
        pushed = frameEnd(frame);
        // A seed that is a multiple of 7 leaves the moment where it was; others put it up to 2999
        // samples behind the pushed end. The maximum keeps a larger lag from turning time back.
        if (seed % 7 != 0) heard = std::max(heard, pushed - static_cast<int64_t>(seed % 3000));
        const ScopeWindow& w = trigger.follow(history, 0, heard);
        ASSERT_GE(w.first, lastFirst) << "frame " << frame;
        // Near the start heard is smaller than the window, so first can be negative; the window
        // may begin before sample 0.
        ASSERT_LE(w.first + kScopeWindowSamples, heard) << "frame " << frame;
        lastFirst = w.first;
    }
}

TEST(ScopeTrigger, TheSameMomentGivesTheSameWindowAndALaggingMomentIsFollowed) {
    ScopeRun run;
    run.tone = {.wave = Wave::Saw, .frequencyHz = 180.0};
    run.play(30);
    const ScopeWindow held = run.windows.back();
    const ScopeWindow again = run.trigger.follow(run.history, 0, frameEnd(30));
    EXPECT_EQ(again.first, held.first);
    EXPECT_EQ(again.scale, held.scale);

    // The host hears 100 ms later than the samples pushed: the window ends by what it hears.
    ChannelHistory history;
    ScopeTrigger trigger;
    std::vector<Tone> tones{{.wave = Wave::Saw, .frequencyHz = 180.0}};
    // A tenth of a second is seven pictures, so the moment heard is negative for the first six and
    // 0 at the seventh.
    const int64_t lag = kFmSampleRateHz / 10;
    int64_t lastFirst = std::numeric_limits<int64_t>::min();
    for (int frame = 1; frame <= 40; ++frame) {
        history.push(channelFrames(tones, frameEnd(frame - 1), frameEnd(frame)));
        const ScopeWindow& w = trigger.follow(history, 0, frameEnd(frame) - lag);
        EXPECT_LE(w.first + kScopeWindowSamples, frameEnd(frame) - lag);
        EXPECT_GE(w.first, lastFirst);
        lastFirst = w.first;
        if (frame > 20) {
            EXPECT_NEAR(w.periodSamples, kFmSampleRateHz / 180.0, 2.0);
        }
    }
}

TEST(ScopeTrigger, EachChannelFillsItsPanelWhateverItsVolume) {
    ChannelHistory history;
    std::vector<Tone> tones{{.wave = Wave::Sine, .frequencyHz = 220.0, .amplitude = 4000},
                            {.wave = Wave::Sine, .frequencyHz = 330.0, .amplitude = 150}};
    // One trigger per channel, as each remembers the place of a single window.
    std::array<ScopeTrigger, 2> triggers;
    for (int frame = 1; frame <= 30; ++frame) {
        history.push(channelFrames(tones, frameEnd(frame - 1), frameEnd(frame)));
        for (int c = 0; c < 2; ++c) triggers[static_cast<size_t>(c)].follow(history, c, frameEnd(frame));
    }
    for (int c = 0; c < 2; ++c) {
        std::vector<int16_t> points(400);
        scopeTrace(history, c, triggers[static_cast<size_t>(c)].window(), 50, points);
        const int16_t top = *std::max_element(points.begin(), points.end());
        const int16_t bottom = *std::min_element(points.begin(), points.end());
        // Amplitude 4000 and amplitude 150 must both reach 40 when scopeTrace is given 50, so the
        // scale has to follow each channel's own level.
        EXPECT_GE(top, 40) << "channel " << c;
        EXPECT_LE(bottom, -40) << "channel " << c;
    }
}

TEST(ScopeTrigger, ResetForgetsTheWindowsPlace) {
    ScopeRun run;
    run.tone = {.wave = Wave::Square, .frequencyHz = 200.0};
    run.play(30);
    // Both are reset because the samples begin at 0 again: a trigger that kept its place near
    // picture 30 could not go back to picture 4.
    run.history.reset(0);
    run.trigger.reset();
    std::vector<Tone> tones{{.wave = Wave::Square, .frequencyHz = 200.0}};
    run.history.push(channelFrames(tones, 0, frameEnd(4)));
    const ScopeWindow& w = run.trigger.follow(run.history, 0, frameEnd(4));
    EXPECT_LT(w.first, frameEnd(4));
    // The window may start earlier than the latest possible place by at most the longest period,
    // the room it needs to line up with the wave.
    EXPECT_GE(w.first, frameEnd(4) - kScopeWindowSamples - kScopeMaxPeriodSamples);
}

} // namespace
} // namespace gm
