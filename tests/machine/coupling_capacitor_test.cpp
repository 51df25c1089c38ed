#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "machine/fm/fm_card.h"

namespace gm {
namespace {

double rms(const std::vector<int16_t>& s, size_t from) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - from));
}

TEST(CouplingCapacitor, RemovesAConstantOffset) {
    std::vector<int16_t> s(kFmSampleRateHz, 8000); // one second of a steady offset
    CouplingCapacitor c;
    c.apply(s.data(), s.size());
    EXPECT_EQ(s[0], 8000);
    EXPECT_LT(std::abs(s.back()), 5);
}

TEST(CouplingCapacitor, PassesTheAudibleBand) {
    for (double hz : {55.0, 440.0, 5000.0}) {
        std::vector<int16_t> s(kFmSampleRateHz);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * hz * double(i) / kFmSampleRateHz) + 3000);
        CouplingCapacitor c;
        c.apply(s.data(), s.size());
        // After settling, the offset is gone and the tone keeps its level within 0.2 dB.
        const double expected = 10000 / std::sqrt(2.0);
        EXPECT_NEAR(20 * std::log10(rms(s, s.size() / 2) / expected), 0.0, 0.2) << hz;
    }
}

} // namespace
} // namespace gm
