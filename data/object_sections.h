// The 3D object sections of the built-in data stream: a slightly irregular torus of 16 rings of
// 8 vertices, and its 128 four-sided faces, each joining two neighbouring rings.
#pragma once

#include <array>
#include <cstdint>

namespace gm::sections {

inline constexpr int kObjectVertexCount = 128;
inline constexpr int kObjectFaceCount = 128;
inline constexpr int kRingCount = 16;
inline constexpr int kRingVertices = 8;

// x, y, z of every vertex, one ring per line; each ring starts on the tube's outer side.
inline constexpr std::array<int16_t, 3 * kObjectVertexCount> kVertexItems = {
    133, 26, 62,  128, 37, 62,  118, 41, 62,  107, 37, 62,  103, 27, 62,  107, 16, 62,  117, 11, 62,
    128, 16, 62,  128, 26, 86,  123, 37, 85,  114, 41, 81,  104, 37, 77,  100, 27, 75,  104, 16, 77,
    114, 11, 81,  123, 16, 85,  113, 26, 107, 110, 37, 104, 103, 41, 97,  95,  37, 89,  92,  27, 86,
    95,  16, 89,  103, 11, 97,  110, 16, 104, 92,  26, 122, 91,  37, 117, 87,  41, 108, 83,  37, 98,
    81,  27, 94,  83,  16, 98,  87,  11, 108, 91,  16, 117, 62,  39, 127, 62,  45, 124, 62,  48, 117,
    62,  45, 110, 62,  39, 108, 62,  32, 110, 62,  29, 117, 62,  32, 124, 45,  39, 124, 46,  45, 121,
    49,  48, 115, 52,  45, 108, 53,  39, 106, 52,  32, 108, 49,  29, 115, 46,  32, 121, 22,  26, 107,
    34,  45, 113, 39,  48, 108, 43,  45, 103, 45,  39, 101, 43,  32, 103, 39,  29, 108, 34,  32, 113,
    7,   26, 86,  12,  37, 85,  21,  41, 81,  31,  37, 77,  35,  27, 75,  31,  16, 77,  21,  11, 81,
    12,  16, 85,  3,   26, 62,  7,   37, 62,  17,  41, 62,  28,  37, 62,  33,  27, 62,  28,  16, 62,
    18,  11, 62,  7,   16, 62,  7,   26, 37,  12,  37, 38,  21,  41, 42,  31,  37, 46,  35,  27, 48,
    31,  16, 46,  21,  11, 42,  12,  16, 38,  22,  26, 16,  25,  37, 19,  32,  41, 26,  40,  37, 34,
    43,  27, 37,  40,  16, 34,  32,  11, 26,  25,  16, 19,  43,  26, 1,   44,  37, 6,   48,  41, 15,
    52,  37, 25,  54,  27, 29,  52,  16, 25,  48,  11, 15,  44,  16, 6,   67,  26, 1,   67,  43, 5,
    67,  50, 13,  67,  43, 21,  67,  27, 24,  67,  10, 21,  67,  2,  13,  67,  10, 5,   95,  26, 12,
    94,  38, 14,  91,  43, 19,  88,  38, 24,  87,  27, 26,  88,  15, 24,  91,  10, 19,  94,  15, 14,
    109, 27, 19,  107, 34, 22,  102, 37, 27,  97,  34, 32,  95,  27, 29,  97,  19, 32,  102, 16, 27,
    107, 19, 22,  128, 26, 37,  116, 34, 35,  109, 37, 38,  103, 34, 40,  100, 27, 41,  103, 19, 40,
    109, 16, 38,  116, 19, 35,
};

// Face f joins ring R = 15 - f/8 to the next ring, walking the tube backwards from vertex 7.
constexpr std::array<int16_t, 4 * kObjectFaceCount> faceItems() {
    std::array<int16_t, 4 * kObjectFaceCount> items{};
    for (int f = 0; f < kObjectFaceCount; ++f) {
        const int ring = kRingCount - 1 - f / kRingVertices;
        const int nextRing = (ring + 1) % kRingCount;
        const int s = kRingVertices - 1 - f % kRingVertices;
        const int t = (s + 1) % kRingVertices;
        const size_t at = static_cast<size_t>(4 * f);
        items[at] = static_cast<int16_t>(kRingVertices * ring + s);
        items[at + 1] = static_cast<int16_t>(kRingVertices * ring + t);
        items[at + 2] = static_cast<int16_t>(kRingVertices * nextRing + t);
        items[at + 3] = static_cast<int16_t>(kRingVertices * nextRing + s);
    }
    return items;
}

} // namespace gm::sections
