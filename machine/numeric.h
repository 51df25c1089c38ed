// The system's two numeric rules: the one pseudo-random generator (a fixed 24-bit linear
// congruential sequence, never reseeded) and the one float-to-integer conversion (nearest,
// ties to even, kept in 16 bits).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace gm {

struct RandomGenerator {
    uint32_t state = 0x050000;
    uint64_t drawn = 0; // values handed out, for inspection

    float next() {
        state = static_cast<uint32_t>((uint64_t{state} * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu);
        ++drawn;
        return static_cast<float>(state) / 16777216.0f;
    }
};

// Nearest integer, a value exactly halfway going to the even neighbour; low 16 bits kept.
// Fast path: adding and removing 1.5 * 2^52 leaves a value below 2^51 rounded to an integer by
// the default IEEE rounding, which is nearest with ties to even. Where the compiler keeps
// doubles in wider registers the trick does not hold, so the plain rule is used.
inline int16_t roundToInt(double value) {
#if FLT_EVAL_METHOD == 0
    constexpr double kRoundingBias = 6755399441055744.0; // 1.5 * 2^52
    constexpr double kFastRange = 2251799813685248.0;    // 2^51
    if (value > -kFastRange && value < kFastRange) {
        const double rounded = (value + kRoundingBias) - kRoundingBias;
        return static_cast<int16_t>(static_cast<int64_t>(rounded));
    }
#endif
    double r = std::floor(value);
    const double fraction = value - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<int16_t>(static_cast<int64_t>(r));
}

} // namespace gm
