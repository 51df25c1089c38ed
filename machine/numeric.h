// The system's two numeric rules: the one pseudo-random generator (a fixed 24-bit linear
// congruential sequence, never reseeded) and the one float-to-integer conversion (nearest,
// ties to even, kept in 16 bits).
#pragma once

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
inline int16_t roundToInt(double value) {
    double r = std::floor(value);
    const double fraction = value - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<int16_t>(static_cast<int64_t>(r));
}

} // namespace gm
