// One tracker cell in the packed form the data stream stores: three items b0, b1, b2.
#pragma once

#include <array>
#include <cstdint>

namespace gm::sections {

inline constexpr int kRowsPerTrack = 64;
inline constexpr int kNoNote = 12;

// Note and octave and the instrument's bit 4 in b0, the instrument's low bits and the effect
// type in b1, the effect parameter in b2.
struct PackedCell {
    int16_t b0 = 192;
    int16_t b1 = 0;
    int16_t b2 = 0;
    friend constexpr bool operator==(const PackedCell&, const PackedCell&) = default;
};

constexpr PackedCell packCell(int note, int octave, int instrument, int effect) {
    return {static_cast<int16_t>(note * 16 + octave * 2 + ((instrument >> 4) & 1)),
            static_cast<int16_t>((instrument & 15) * 16 + ((effect >> 8) & 15)),
            static_cast<int16_t>(effect & 255)};
}

inline constexpr PackedCell kEmptyCell{};

using TrackCells = std::array<PackedCell, kRowsPerTrack>;

} // namespace gm::sections
