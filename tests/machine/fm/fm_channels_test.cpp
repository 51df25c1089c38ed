// Each FM channel's signal as the Nuked core gives it beside the mix: the channels sum to the mix
// the chip outputs (before the card's coupling capacitor), sample for sample, for notes on each
// channel, the rhythm section and a mix loud enough to clamp, and through a scene of the show.
// Where the chip clamps its mix to 16 bits, the channels' sum is compared clamped the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <ostream>
#include <vector>

#include "driver/demo.h"
#include "machine/fm/dosbox_fm_chip.h"
#include "machine/fm/fm_card.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

constexpr std::array<uint8_t, kFmChannels> kModulatorSlot{0, 1, 2, 8, 9, 10, 16, 17, 18};

int16_t clamp16(int32_t sum) { return static_cast<int16_t>(std::clamp(sum, -32768, 32767)); }

int32_t sumOf(const FmChannelFrame& frame) {
    int32_t sum = 0;
    for (int32_t signal : frame) sum += signal;
    return sum;
}

// How a run of the tapped chip compared with a chip that rendered the same writes plainly.
struct Comparison {
    int64_t samples = 0;
    int64_t mixesApart = 0;   // the tapped chip's mix is not the plain chip's
    int64_t sumApart = 0;     // the channels' sum, clamped, is not the plain chip's mix
    int64_t beyond16Bits = 0; // the channels' sum lies beyond 16 bits, where the chip clamps
    int64_t firstApart = -1;  // the first sample apart either way
    std::bitset<kFmChannels> sounded;

    void add(int16_t plain, int16_t tappedMix, const FmChannelFrame& channels) {
        const int32_t sum = sumOf(channels);
        const bool apart = tappedMix != plain || clamp16(sum) != plain;
        mixesApart += tappedMix != plain ? 1 : 0;
        sumApart += clamp16(sum) != plain ? 1 : 0;
        beyond16Bits += sum != clamp16(sum) ? 1 : 0;
        if (apart && firstApart < 0) firstApart = samples;
        for (size_t c = 0; c < channels.size(); ++c)
            if (channels[c] != 0) sounded.set(c);
        ++samples;
    }
};

// Two Nuked chips fed the same writes: one renders as the card renders without taps, the other
// gives its channels too; every sample of the two is compared.
class LockstepChip final : public FmChip {
  public:
    void reset() override {
        plain_.reset();
        tapped_.reset();
    }
    void write(uint8_t reg, uint8_t value) override {
        plain_.write(reg, value);
        tapped_.write(reg, value);
    }
    void generate(int16_t* out, size_t count) override {
        ++plainCalls;
        plain_.generate(out, count);
        tapped_.generate(scratch(count), count);
    }
    bool generateWithChannels(int16_t* mix, FmChannelFrame* channels, size_t count) override {
        if (count == 0) return true;
        plain_.generate(scratch(count), count);
        EXPECT_TRUE(tapped_.generateWithChannels(mix, channels, count));
        for (size_t i = 0; i < count; ++i) comparison.add(scratch_[i], mix[i], channels[i]);
        return true;
    }

    Comparison comparison;
    int plainCalls = 0;

  private:
    int16_t* scratch(size_t count) {
        if (scratch_.size() < count) scratch_.resize(count);
        return scratch_.data();
    }
    NukedFmChip plain_;
    NukedFmChip tapped_;
    std::vector<int16_t> scratch_;
};

struct ChannelCase {
    const char* name;
    std::vector<std::array<uint8_t, 2>> writes;
    std::bitset<kFmChannels> sounding; // the channels whose signal is not silent
    bool clamps = false;               // the mix is driven past 16 bits
};

// A held note on `channel`: both operators at `level` (the total level register, 0 the loudest),
// additive (both heard) or frequency modulation (the carrier heard), with a little feedback.
std::vector<std::array<uint8_t, 2>> note(int channel, bool additive, uint8_t fNumberLow, uint8_t blockAndKey,
                                         uint8_t level = 0) {
    const auto mod = kModulatorSlot[static_cast<size_t>(channel)];
    const auto car = static_cast<uint8_t>(mod + 3);
    const auto ch = static_cast<uint8_t>(channel);
    return {{static_cast<uint8_t>(0x20 + mod), 0x21},
            {static_cast<uint8_t>(0x20 + car), 0x01},
            {static_cast<uint8_t>(0x40 + mod), level},
            {static_cast<uint8_t>(0x40 + car), level},
            {static_cast<uint8_t>(0x60 + mod), 0xF4},
            {static_cast<uint8_t>(0x60 + car), 0xF4},
            {static_cast<uint8_t>(0x80 + mod), 0x24},
            {static_cast<uint8_t>(0x80 + car), 0x24},
            {static_cast<uint8_t>(0xE0 + mod), 0x01},
            {static_cast<uint8_t>(0xE0 + car), 0x00},
            {static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>(additive ? 0x07 : 0x06)},
            {static_cast<uint8_t>(0xA0 + ch), fNumberLow},
            {static_cast<uint8_t>(0xB0 + ch), blockAndKey}};
}

std::vector<std::array<uint8_t, 2>> joined(std::initializer_list<std::vector<std::array<uint8_t, 2>>> parts) {
    std::vector<std::array<uint8_t, 2>> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<ChannelCase> channelCases() {
    std::vector<ChannelCase> cases;
    // Notes of different pitches on every channel, additive and modulated by turns.
    std::vector<std::array<uint8_t, 2>> everyChannel;
    for (int c = 0; c < kFmChannels; ++c) {
        const auto part = note(c, c % 2 == 0, static_cast<uint8_t>(0x41 + 23 * c),
                               static_cast<uint8_t>(0x2D + (c % 3) * 4), 0x0C);
        everyChannel.insert(everyChannel.end(), part.begin(), part.end());
    }
    cases.push_back({"EveryChannel", everyChannel, std::bitset<kFmChannels>(0x1FF), false});
    // The chip computes the carriers of channels 6 to 8 after it has summed its mix.
    cases.push_back(
        {"ChannelsSixToEightAlone",
         joined({note(6, false, 0x81, 0x31), note(7, true, 0x57, 0x2E), note(8, false, 0x22, 0x36)}),
         std::bitset<kFmChannels>(0x1C0), false});
    // The rhythm section on channels 6 to 8: bass drum, snare, tom, cymbal and hi-hat keyed.
    cases.push_back({"RhythmSection",
                     joined({note(6, false, 0x81, 0x11),
                             note(7, false, 0x57, 0x12),
                             note(8, false, 0x22, 0x13),
                             {{0xBD, 0x3F}}}),
                     std::bitset<kFmChannels>(0x1C0), false});
    // Nine additive notes of one pitch, started together: their sum leaves 16 bits.
    std::vector<std::array<uint8_t, 2>> loud;
    for (int c = 0; c < kFmChannels; ++c) {
        const auto part = note(c, true, 0x57, 0x31);
        loud.insert(loud.end(), part.begin(), part.end());
    }
    cases.push_back({"NineInPhaseClamp", loud, std::bitset<kFmChannels>(0x1FF), true});
    return cases;
}

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.name; }

class NukedChannels : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(NukedChannels, SumToTheMixSampleForSample) {
    const ChannelCase& c = GetParam();
    LockstepChip chip;
    for (const auto& w : c.writes) chip.write(w[0], w[1]);
    std::vector<int16_t> mix(kFmSampleRateHz / 4);
    std::vector<FmChannelFrame> channels(mix.size());
    // In pieces of uneven size, as the card asks for them.
    for (size_t at = 0, piece = 1; at < mix.size(); at += piece, piece = piece * 3 % 1013 + 1) {
        const size_t n = std::min(piece, mix.size() - at);
        ASSERT_TRUE(chip.generateWithChannels(mix.data() + at, channels.data() + at, n));
    }
    const Comparison& result = chip.comparison;
    EXPECT_EQ(result.samples, static_cast<int64_t>(mix.size()));
    EXPECT_EQ(result.mixesApart, 0) << "first apart at " << result.firstApart;
    EXPECT_EQ(result.sumApart, 0) << "first apart at " << result.firstApart;
    EXPECT_EQ(result.sounded, c.sounding);
    if (c.clamps)
        EXPECT_GT(result.beyond16Bits, 1000);
    else
        EXPECT_EQ(result.beyond16Bits, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NukedChannels, ::testing::ValuesIn(channelCases()), CaseName());

TEST(FmChannels, TheDosboxCoreSaysItCannotGiveThemAndRendersNothing) {
    DosboxFmChip chip;
    EXPECT_FALSE(chip.generateWithChannels(nullptr, nullptr, 0));
    std::vector<int16_t> mix(64, 7);
    std::vector<FmChannelFrame> channels(64, FmChannelFrame{3});
    EXPECT_FALSE(chip.generateWithChannels(mix.data(), channels.data(), mix.size()));
    EXPECT_EQ(mix, std::vector<int16_t>(64, 7));
    EXPECT_EQ(channels, std::vector<FmChannelFrame>(64, FmChannelFrame{3}));
    NukedFmChip nuked;
    EXPECT_TRUE(nuked.generateWithChannels(nullptr, nullptr, 0));
}

// Through the board, with its taps on: each piece of channels comes just before the piece of the
// mix it belongs to, of the same length, and the card's capacitor on the channels' sum gives
// the mix the host gets.
class TappingHost : public MachineHost {
  public:
    void onChannelAudio(std::span<const FmChannelFrame> frames) override {
        if (!pending.empty()) ++unpaired;
        pending.assign(frames.begin(), frames.end());
    }
    void onAudio(std::span<const int16_t> samples) override {
        if (pending.size() != samples.size()) ++unpaired;
        for (size_t i = 0; i < samples.size() && i < pending.size(); ++i) {
            int16_t expected = clamp16(sumOf(pending[i]));
            capacitor.apply(&expected, 1);
            if (expected != samples[i]) ++mixApart;
        }
        delivered += static_cast<int64_t>(samples.size());
        pending.clear();
    }
    void onRetrace(const FrameView& frame) override { now = frame.time; }
    bool pollInput(Ticks, KeyboardController&) override { return !sceneOver; }

    std::vector<FmChannelFrame> pending;
    CouplingCapacitor capacitor;
    int64_t unpaired = 0;
    int64_t mixApart = 0;
    int64_t delivered = 0;
    Ticks now = 0;
    bool sceneOver = false;
};

// Stops the show once the scene after `scene` starts, and notes when `scene` started.
class SceneWatch : public ShowEvents {
  public:
    SceneWatch(TappingHost& host, int scene) : host_(host), scene_(scene) {}
    void sceneStarting(int scene, Machine& machine) override {
        if (scene == scene_) startedAt = machine.board().now();
        if (scene == scene_ + 1) {
            endedAt = machine.board().now();
            host_.sceneOver = true;
        }
    }
    Ticks startedAt = -1;
    Ticks endedAt = -1;

  private:
    TappingHost& host_;
    int scene_;
};

// The rotozoomer, from power-on to its end: every sample of the show so far.
TEST(FmChannels, SumToTheMixThroughAWholeSceneOfTheShow) {
    TappingHost host;
    Machine machine(host);
    LockstepChip chip;
    machine.board().plugFmChip(&chip);
    ASSERT_TRUE(machine.board().tapFmChannels(true));
    SceneWatch watch(host, 2);
    Demo demo(machine, watch);
    EXPECT_EQ(demo.run(), 0);
    machine.board().finishAudio();

    ASSERT_GT(watch.startedAt, 0);
    ASSERT_GT(watch.endedAt, watch.startedAt + secondsToTicks(5.0));
    const Comparison& result = chip.comparison;
    EXPECT_GE(result.samples, fmSamplesAt(watch.endedAt));
    EXPECT_EQ(result.samples, host.delivered);
    EXPECT_EQ(chip.plainCalls, 0) << "with its taps on the card renders the channels every time";
    EXPECT_EQ(result.mixesApart, 0) << "first apart at " << result.firstApart;
    EXPECT_EQ(result.sumApart, 0) << "first apart at " << result.firstApart;
    EXPECT_EQ(result.beyond16Bits, 0) << "the show's mix never reaches the chip's clamp";
    EXPECT_EQ(host.unpaired, 0);
    EXPECT_EQ(host.mixApart, 0);
    // The song plays on the first six channels.
    EXPECT_EQ(result.sounded, std::bitset<kFmChannels>(0x3F));
}

} // namespace
} // namespace gm
