// The scopes as the chip's registers place them (channel_phases.h, scope_trigger.h), on the real
// Nuked core: where the tracker says two samples of a voice are at the same phase the chip made
// the same sample there, vibrato and changes of pitch included; a held note stands still to the
// pixel frame after frame, low or high; a new note is drawn from its start once it fills a window;
// arpeggios and slides are followed, never back; a voice that feeds back, or a drum of rhythm
// mode, is followed by its likeness instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/music_view/channel_history.h"
#include "host/music_view/channel_phases.h"
#include "host/music_view/scope_trace.h"
#include "host/music_view/scope_trigger.h"
#include "machine/fm/nuked_fm_chip.h"
#include "tests/support/case_name.h"
#include "tests/support/scope_steadiness.h"

namespace gm {
namespace {

constexpr int kPoints = 470; // a panel's trace as wide as in a 480-pixel view
// One frame of the VGA's 70.086 Hz, in samples (near enough for these tests).
constexpr int64_t kFrameSamples = 709;

// The chip with its registers told to a phase tracker, and the channels' samples kept.
struct ChipRig {
    ChipRig() {
        chip.reset();
        phases.reset();
    }
    void write(uint8_t reg, uint8_t value) {
        chip.write(reg, value);
        phases.write(sample, reg, value);
    }
    void run(int64_t count) {
        std::vector<int16_t> mix(static_cast<size_t>(count));
        std::vector<FmChannelFrame> frames(static_cast<size_t>(count));
        chip.generateWithChannels(mix.data(), frames.data(), frames.size());
        history.push(frames);
        kept.insert(kept.end(), frames.begin(), frames.end());
        sample += count;
    }
    // A voice on channel 0: both operators sine, sustained at a steady level from an instant
    // attack, the modulator at `modulatorLevel` (0 loudest, 63 quietest).
    void voice(uint8_t modulatorMultiple, uint8_t carrierMultiple, uint8_t modulatorLevel,
               uint8_t feedback = 0) {
        write(0x20, static_cast<uint8_t>(0x20 | modulatorMultiple)); // sustained
        write(0x23, static_cast<uint8_t>(0x20 | carrierMultiple));
        write(0x40, modulatorLevel);
        write(0x43, 0x00);
        write(0x60, 0xF0);
        write(0x63, 0xF0);
        write(0x80, 0x0F);
        write(0x83, 0x0F);
        write(0xC0, static_cast<uint8_t>(feedback << 1));
    }
    void key(uint16_t fnum, uint8_t block, bool on) {
        write(0xA0, static_cast<uint8_t>(fnum & 0xFF));
        write(0xB0, static_cast<uint8_t>((on ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
    }
    // The points drawn for channel 0 with the sound heard up to now.
    testing::Trace frame() {
        const ScopeWindow& window = trigger.follow(history, 0, sample, &phases);
        windows.push_back(window);
        std::vector<int16_t> points(kPoints);
        scopeTrace(history, 0, window, 200, points);
        return testing::Trace(points.begin(), points.end());
    }

    NukedFmChip chip;
    ChannelPhases phases;
    ChannelHistory history{65536};
    ScopeTrigger trigger;
    std::vector<FmChannelFrame> kept;
    std::vector<ScopeWindow> windows;
    int64_t sample = 0;
};

// The middle of a window, in 1/65536 of a sample.
int64_t middleQ16(const ScopeWindow& w) {
    return (w.first + kScopeWindowSamples / 2) * 65536 + w.firstFraction;
}

TEST(ChannelPhases, SamplesAtOnePhaseAreOneSampleOfTheChip) {
    // A voice whose two operators step alike is a function of its carrier's phase: wherever the
    // tracker gives two samples of a held note one step of the chip's wave, the chip made the
    // same sample, through changes of pitch, of multiplier and of the vibrato, and after a new
    // key-on.
    ChipRig rig;
    rig.voice(1, 1, 12);
    rig.key(0x157, 4, true);
    rig.run(5000);
    rig.key(0x2A1, 3, true); // a new pitch, the key held
    rig.run(3000);
    rig.write(0x20, 0x20 | 0x40 | 2); // vibrato on both operators, multiplier 2
    rig.write(0x23, 0x20 | 0x40 | 2);
    rig.write(0xBD, 0x40); // the deep vibrato
    rig.run(20000);
    rig.write(0xBD, 0x00); // the shallow one
    rig.run(12000);
    rig.key(0x2A1, 3, false);
    rig.run(100);
    rig.key(0x1D0, 5, true); // a new note: the phase from 0
    rig.run(6000);
    // Each stretch from 2048 samples after its change on.
    const std::pair<int64_t, int64_t> stretches[] = {{2048, 5000},
                                                     {5000 + 2048, 8000},
                                                     {8000 + 2048, 28000},
                                                     {28000 + 2048, 40000},
                                                     {40100 + 2048, 46100}};
    for (const auto& [from, to] : stretches) {
        std::vector<std::pair<int64_t, int32_t>> seen; // each sample's phase and value
        for (int64_t n = from; n < to; ++n) {
            const std::optional<int64_t> phase = rig.phases.phaseAt(0, n);
            ASSERT_TRUE(phase) << "sample " << n;
            seen.emplace_back(*phase, rig.kept[static_cast<size_t>(n)][0]);
        }
        std::sort(seen.begin(), seen.end());
        // One step of the wave: its 10-bit index, the top of the 19-bit phase.
        size_t pairs = 0, same = 0;
        for (size_t i = 1; i < seen.size(); ++i) {
            if (seen[i].first >> 9 != seen[i - 1].first >> 9) continue;
            ++pairs;
            if (seen[i].second == seen[i - 1].second) ++same;
        }
        ASSERT_GT(pairs, 100u) << "stretch from " << from;
        EXPECT_EQ(same, pairs) << "stretch from " << from << ": samples at one step of the wave differ";
    }
}

struct HeldVoice {
    const char* name;
    uint8_t modulatorMultiple, carrierMultiple, modulatorLevel;
    uint16_t fnum;
    uint8_t block;
    bool vibrato;
};

class ChipScopeHeldNote : public ::testing::TestWithParam<HeldVoice> {};

TEST_P(ChipScopeHeldNote, StandsStillToThePixel) {
    const HeldVoice& v = GetParam();
    ChipRig rig;
    rig.voice(v.modulatorMultiple, v.carrierMultiple, v.modulatorLevel);
    if (v.vibrato) {
        rig.write(0x20, static_cast<uint8_t>(0x60 | v.modulatorMultiple));
        rig.write(0x23, static_cast<uint8_t>(0x60 | v.carrierMultiple));
        rig.write(0xBD, 0x40);
    }
    rig.key(v.fnum, v.block, true);
    rig.run(3 * kScopeWindowSamples);
    testing::Trace before = rig.frame();
    for (int frame = 0; frame < 60; ++frame) {
        rig.run(kFrameSamples + frame % 3); // frames a sample or two apart, as the VGA's are
        const testing::Trace now = rig.frame();
        const std::optional<int> shift = testing::shiftBetween(before, now);
        ASSERT_TRUE(shift) << "frame " << frame;
        EXPECT_EQ(*shift, 0) << "frame " << frame;
        EXPECT_TRUE(rig.windows.back().byPhase) << "frame " << frame;
        EXPECT_GE(middleQ16(rig.windows.back()), middleQ16(rig.windows[rig.windows.size() - 2]));
        before = now;
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, ChipScopeHeldNote,
                         ::testing::Values(HeldVoice{"LowSineOfHalfMultiplier", 2, 0, 63, 0x157, 2, false},
                                           HeldVoice{"FmTwoToOne", 2, 1, 10, 0x1CA, 3, false},
                                           HeldVoice{"HighSineNearFourKilohertz", 1, 1, 63, 0x157, 6, false},
                                           HeldVoice{"FmThreeToTwoHigh", 3, 2, 20, 0x263, 5, false},
                                           HeldVoice{"ChipVibrato", 1, 1, 30, 0x2A1, 4, true}),
                         CaseName());

TEST(ChipScope, NewNoteIsDrawnFromItsStartOnceItFillsAWindow) {
    ChipRig rig;
    rig.voice(2, 1, 20);
    rig.key(0x157, 4, true);
    rig.run(4 * kScopeWindowSamples);
    rig.frame();
    rig.key(0x157, 4, false);
    const int64_t noteStart = rig.sample;
    rig.key(0x1CA, 4, true);
    for (int frame = 0; frame < 12; ++frame) {
        rig.run(kFrameSamples);
        const ScopeWindow& w =
            rig.windows.emplace_back(rig.trigger.follow(rig.history, 0, rig.sample, &rig.phases));
        if (rig.sample >= noteStart + kScopeWindowSamples + 2 * kFrameSamples) {
            EXPECT_GE(w.first, noteStart) << "frame " << frame;
        }
        EXPECT_LE(w.first + kScopeWindowSamples, rig.sample);
        EXPECT_GE(middleQ16(w), middleQ16(rig.windows[rig.windows.size() - 2])) << "frame " << frame;
    }
}

struct ChangingPitch {
    const char* name;
    // The frequency number of each frame, the key held.
    uint16_t (*fnumAt)(int frame);
    uint8_t feedback;
};

class ChipScopeChangingPitch : public ::testing::TestWithParam<ChangingPitch> {};

TEST_P(ChipScopeChangingPitch, FollowedNeverBackAndNeverFarBehind) {
    const ChangingPitch& c = GetParam();
    ChipRig rig;
    rig.voice(1, 1, 24, c.feedback);
    rig.key(c.fnumAt(0), 4, true);
    rig.run(3 * kScopeWindowSamples);
    rig.frame();
    for (int frame = 1; frame < 80; ++frame) {
        rig.key(c.fnumAt(frame), 4, true);
        rig.run(kFrameSamples);
        rig.frame();
        const ScopeWindow& w = rig.windows.back();
        const ScopeWindow& last = rig.windows[rig.windows.size() - 2];
        ASSERT_GE(middleQ16(w), middleQ16(last)) << "frame " << frame;
        EXPECT_LE(w.first + kScopeWindowSamples, rig.sample) << "frame " << frame;
        // Never more than a window and a little behind the sound heard.
        EXPECT_GE(w.first + kScopeWindowSamples, rig.sample - kScopeWindowSamples - 64) << "frame " << frame;
        EXPECT_FALSE(w.silent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pitches, ChipScopeChangingPitch,
    ::testing::Values(
        ChangingPitch{"Arpeggio",
                      [](int frame) -> uint16_t {
                          return std::array<uint16_t, 3>{0x157, 0x1B3, 0x202}[size_t(frame % 3)];
                      },
                      0},
        ChangingPitch{"SlideDown",
                      [](int frame) -> uint16_t { return static_cast<uint16_t>(0x3FF - 6 * frame); }, 0},
        ChangingPitch{"FeedbackHeld", [](int) -> uint16_t { return 0x1CA; }, 6}),
    CaseName());

TEST(ChipScope, FeedbackAndRhythmAreNotPlacedByPhase) {
    ChipRig rig;
    rig.voice(1, 1, 0, 7);
    rig.key(0x1CA, 4, true);
    rig.run(3 * kScopeWindowSamples);
    rig.frame();
    EXPECT_FALSE(rig.windows.back().byPhase);
    const std::optional<ChannelPhases::Pitch> pitch = rig.phases.pitchAt(0, rig.sample - 1);
    ASSERT_TRUE(pitch);
    EXPECT_TRUE(pitch->feedback);

    // Rhythm mode: channels 7 to 9 have no cycle.
    ChannelPhases phases;
    phases.write(0, 0xA6, 0x57);
    phases.write(0, 0xB6, 0x31);
    phases.write(0, 0xA0, 0x57);
    phases.write(0, 0xB0, 0x31);
    EXPECT_TRUE(phases.pitchAt(6, 10));
    phases.write(20, 0xBD, 0x20);
    EXPECT_FALSE(phases.pitchAt(6, 30));
    EXPECT_TRUE(phases.pitchAt(0, 30));
    EXPECT_TRUE(phases.pitchAt(6, 10)) << "the past stays as it was";
}

TEST(ChannelPhases, PeriodIsTheCommonCycleOfBothMultipliers) {
    // The base period: 2^19 steps of the phase over the step of the carrier, times the carrier's
    // multiplier over the largest common divisor of both (doubled multipliers: 1/2 is 1).
    struct Case {
        uint8_t modulator, carrier;
        double periodSamples;
    };
    const uint16_t fnum = 0x200;
    const uint8_t block = 4;
    const double halfStep = static_cast<double>((fnum << block) >> 1) / 2.0; // the step of multiplier 1/2
    for (const Case& c : {Case{1, 1, 524288 / (2 * halfStep)}, Case{2, 1, 524288 / (2 * halfStep)},
                          Case{1, 2, 524288 / (2 * halfStep)}, Case{2, 0, 524288 / halfStep},
                          Case{3, 2, 524288 / (2 * halfStep)}, Case{4, 2, 524288 / (4 * halfStep)}}) {
        ChannelPhases phases;
        phases.write(0, 0x20, c.modulator);
        phases.write(0, 0x23, c.carrier);
        phases.write(0, 0xA0, fnum & 0xFF);
        phases.write(0, 0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (fnum >> 8)));
        const std::optional<ChannelPhases::Pitch> pitch = phases.pitchAt(0, 100);
        ASSERT_TRUE(pitch);
        EXPECT_NEAR(static_cast<double>(pitch->periodQ16) / 65536.0, c.periodSamples, 1e-3)
            << "multipliers " << int(c.modulator) << " and " << int(c.carrier);
    }
}

} // namespace
} // namespace gm
