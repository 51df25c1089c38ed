#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "machine/fm/dosbox_fm_chip.h"
#include "machine/fm/fm_cores.h"
#include "machine/fm/nuked_fm_chip.h"

namespace gm {
namespace {

struct Core {
    const char* name;
    std::function<std::unique_ptr<FmChip>()> make;
};

const Core kCores[] = {
    {"nuked", [] { return std::make_unique<NukedFmChip>(); }},
    {"dosbox", [] { return std::make_unique<DosboxFmChip>(); }},
};

// A sustained C on channel 0 with the given waveform on both operators, 0.1 s of it.
std::vector<int16_t> playNote(FmChip& chip, uint8_t waveform) {
    const uint8_t writes[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},     {0x60, 0xF0},
                                 {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77}, {0xE0, waveform}, {0xE3, waveform},
                                 {0xC0, 0x01}, {0xA0, 0x57}, {0xB0, 0x31}};
    for (const auto& w : writes) chip.write(w[0], w[1]);
    std::vector<int16_t> samples(kFmSampleRateHz / 10);
    chip.generate(samples.data(), samples.size());
    return samples;
}

double rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(FmChipCores, SilentAfterResetAndSoundingAfterAKeyOn) {
    for (const Core& core : kCores) {
        auto chip = core.make();
        std::vector<int16_t> quiet(1000, 1);
        chip->generate(quiet.data(), quiet.size());
        EXPECT_EQ(rms(quiet), 0.0) << core.name;
        EXPECT_GT(rms(playNote(*chip, 0)), 1000.0) << core.name;
    }
}

TEST(FmChipCores, ResetReturnsToThePowerOnStateAndRunsRepeatExactly) {
    for (const Core& core : kCores) {
        auto fresh = core.make();
        const auto first = playNote(*fresh, 2);
        auto reused = core.make();
        playNote(*reused, 0);
        reused->reset();
        EXPECT_EQ(playNote(*reused, 2), first) << core.name;
    }
}

// Wave select is enabled with both cores: each waveform changes the sound, and the same way.
TEST(FmChipCores, WaveSelectActsAlikeInBothCores) {
    for (uint8_t waveform = 1; waveform < 4; ++waveform) {
        std::vector<double> ratios;
        for (const Core& core : kCores) {
            auto chip = core.make();
            const double sine = rms(playNote(*chip, 0));
            chip->reset();
            const auto shaped = playNote(*chip, waveform);
            chip->reset();
            EXPECT_NE(shaped, playNote(*chip, 0)) << core.name << " waveform " << int{waveform};
            ratios.push_back(rms(shaped) / sine);
        }
        EXPECT_NEAR(ratios[0], ratios[1], 0.02) << "waveform " << int{waveform};
    }
}

} // namespace
} // namespace gm

namespace gm {
namespace {

TEST(FmCores, ByName) {
    EXPECT_EQ(fmCoreNamed("nuked"), FmCore::Nuked);
    EXPECT_EQ(fmCoreNamed("dosbox"), FmCore::Dosbox);
    EXPECT_EQ(fmCoreNamed("Nuked"), std::nullopt);
    EXPECT_EQ(fmCoreNamed(""), std::nullopt);
    EXPECT_NE(dynamic_cast<NukedFmChip*>(makeFmChip(FmCore::Nuked).get()), nullptr);
    EXPECT_NE(dynamic_cast<DosboxFmChip*>(makeFmChip(FmCore::Dosbox).get()), nullptr);
}

// A saved state goes on in another chip (at another address, so every pointer inside the state
// moves) with exactly the samples the first chip goes on with.
TEST(NukedFmChipState, GoesOnInAnotherChipWithTheSameSamples) {
    NukedFmChip first;
    playNote(first, 2); // a note sounding, its envelope under way
    std::vector<uint8_t> state;
    ASSERT_TRUE(first.saveState(state));
    auto second = std::make_unique<NukedFmChip>();
    ASSERT_TRUE(second->loadState(state));
    // Both go on with the same writes: a new note on another channel, and the first one's release.
    const uint8_t writes[][2] = {{0x21, 0x02}, {0x24, 0x02}, {0xA1, 0x44}, {0xB1, 0x2E}, {0xB0, 0x11}};
    for (FmChip* chip : {static_cast<FmChip*>(&first), static_cast<FmChip*>(second.get())})
        for (const auto& w : writes) chip->write(w[0], w[1]);
    std::vector<int16_t> a(kFmSampleRateHz / 5), b(kFmSampleRateHz / 5);
    first.generate(a.data(), a.size());
    second->generate(b.data(), b.size());
    EXPECT_GT(rms(a), 1000.0);
    EXPECT_EQ(a, b);
}

TEST(NukedFmChipState, RefusesBytesThatAreNotAState) {
    NukedFmChip chip;
    std::vector<uint8_t> state;
    ASSERT_TRUE(chip.saveState(state));
    std::vector<uint8_t> shorter(state.begin(), state.end() - 1);
    // The address saved moved a megabyte on: every pointer in the state now points outside it.
    std::vector<uint8_t> foreign = state;
    uintptr_t address = 0;
    std::memcpy(&address, foreign.data(), sizeof address);
    address += uintptr_t{1} << 20;
    std::memcpy(foreign.data(), &address, sizeof address);
    for (const std::vector<uint8_t>* bad : {&shorter, &foreign}) {
        EXPECT_FALSE(chip.loadState(*bad));
        // The chip as it was: silent, and it still plays.
        std::vector<int16_t> quiet(1000, 1);
        chip.generate(quiet.data(), quiet.size());
        EXPECT_EQ(rms(quiet), 0.0);
    }
    EXPECT_GT(rms(playNote(chip, 0)), 1000.0);
}

TEST(FmChipState, TheDosboxCoreHasNone) {
    DosboxFmChip chip;
    std::vector<uint8_t> state;
    EXPECT_FALSE(chip.saveState(state));
}

} // namespace
} // namespace gm
