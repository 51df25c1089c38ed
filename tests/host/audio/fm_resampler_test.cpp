#include "host/audio/fm_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/case_name.h"

namespace gm {
namespace {

// A signal with a tone and a noise in it, so that every filter phase shows.
std::vector<int16_t> signalOf(size_t samples) {
    std::vector<int16_t> signal(samples);
    uint32_t noise = 12345;
    for (size_t i = 0; i < samples; ++i) {
        noise = noise * 1664525u + 1013904223u;
        signal[i] = static_cast<int16_t>(9000 * std::sin(static_cast<double>(i) * 0.013) +
                                         static_cast<int>(noise >> 21) - 1024);
    }
    return signal;
}

// The resampler's whole output for `input` from sample `first` on, in blocks of `block`.
std::vector<int16_t> resampled(FmResampler& resampler, const std::vector<int16_t>& input, size_t first,
                               size_t block) {
    std::vector<int16_t> out;
    const auto take = [&](int made) {
        ASSERT_GE(made, 0);
        const int16_t* samples = resampler.outputAs<int16_t>();
        out.insert(out.end(), samples, samples + made);
    };
    for (size_t at = first; at < input.size(); at += block)
        take(resampler.convert(
            std::span<const int16_t>(input).subspan(at, std::min(block, input.size() - at))));
    take(resampler.convert({}));
    return out;
}

struct Start {
    const char* name;
    int rateHz;
    int64_t firstInput; // the chip sample the input starts at
    double startSeconds;
};

class ResamplerStart : public ::testing::TestWithParam<Start> {};

// Fed from a later sample, told so, it gives the output of one fed from power-on from the start
// on: the same samples and as many, to the end.
TEST_P(ResamplerStart, GivesTheOutputOfOneFedFromPowerOnFromTheStart) {
    const Start& s = GetParam();
    const std::vector<int16_t> input = signalOf(2'000'000); // about 40 s
    FmResampler whole(AV_SAMPLE_FMT_S16, s.rateHz);
    ASSERT_TRUE(whole.valid());
    const std::vector<int16_t> all = resampled(whole, input, 0, 4096);

    FmResampler later(AV_SAMPLE_FMT_S16, s.rateHz);
    const Ticks start = secondsToTicks(s.startSeconds);
    later.startAt(s.firstInput, start);
    const std::vector<int16_t> part = resampled(later, input, static_cast<size_t>(s.firstInput), 3000);

    // The first output sample at or after the start.
    const auto first = static_cast<size_t>((start * s.rateHz + kCrystalHz - 1) / kCrystalHz);
    ASSERT_LT(first, all.size());
    ASSERT_EQ(part.size(), all.size() - first);
    size_t apart = 0;
    for (size_t i = 0; i < part.size(); ++i) apart += part[i] != all[first + i] ? 1u : 0u;
    EXPECT_EQ(apart, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ResamplerStart,
    ::testing::Values(
        // The input from power-on, the output from a moment.
        Start{"FromPowerOn", 48000, 0, 21.3},
        // The input from just the lead before the start, within the first period and after it.
        Start{"JustTheLead", 48000, static_cast<int64_t>(3.7 * 49715.9) - FmResampler::kLeadSamples, 3.7},
        Start{"JustTheLeadLater", 48000, static_cast<int64_t>(31.25 * 49715.9) - FmResampler::kLeadSamples,
              31.25},
        // A longer input: what lies before the last meeting of the periods is passed by.
        Start{"ALongLead", 48000, 100'000, 30.5},
        // At the very moment the periods meet (14.4 s at 48 kHz), and at the sound card's rate.
        Start{"WherePeriodsMeet", 48000, 715'000, 14.4}, Start{"AtTheCardsRate", 44100, 900'000, 19.01}),
    CaseName());

} // namespace
} // namespace gm
