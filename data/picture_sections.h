// The picture sections of the built-in data stream: the 32 x 32 texture tile and the 256-entry
// palette, both generated at compile time from their drawing rules.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gm::sections {

// Builds the tile and the palette as flat arrays of 16-bit items, in the order in which the
// start-up readers take them. textureItems asks texel for each position; texel settles the frame
// first, then the letters through letterAt and letterColour, and leaves the rest 0. paletteItems
// asks paletteEntry for each index and writes red, green and blue side by side. The functions keep
// no state and depend only on their arguments and the constant tables.
inline constexpr int kTextureSide = 32;
inline constexpr int kTextureItems = kTextureSide * kTextureSide;
inline constexpr int kPaletteItems = 768;

// Colours of the tile: a dark frame top and left, a lighter one bottom and right, yellow letters.
inline constexpr int16_t kFrameDark = 60;
inline constexpr int16_t kFrameLight = 56;
inline constexpr int16_t kLetterBody = 55;
inline constexpr int16_t kLetterHighlight = 52;
inline constexpr int16_t kLetterShadow = 58;

// The group's three letters, drawn into rows 11-22 and columns 3-29 of the tile.
inline constexpr int kLetterTop = 11;
inline constexpr int kLetterLeft = 3;
// Each row must be as long as the first, since letterAt checks columns against row 0 alone.
inline constexpr std::array<std::string_view, 12> kLetterArt = {
    "###...###..######...#######", "####.####.########.########", "#########.###..###.###...##",
    "###.#.###.###..###.###.....", "###...###.###..###.###.....", "###...###.###..###.###.....",
    "###...###.###..###.###.....", "###...###.###..###.###.....", "###...###.###..###.###.....",
    "###...###.###..###.###...##", "###...###.########.########", "###...###..######...#######",
};

// Answers false outside the art, so letterColour may ask about the row above the first and the row
// below the last.
constexpr bool letterAt(int row, int column) {
    const int r = row - kLetterTop;
    const int c = column - kLetterLeft;
    if (r < 0 || r >= static_cast<int>(kLetterArt.size()) || c < 0 ||
        c >= static_cast<int>(kLetterArt[0].size()))
        return false;
    return kLetterArt[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#';
}

// Letter texels catch the light on their top edges and fall into shadow on their bottom edges.
constexpr int16_t letterColour(int row, int column) {
    // The upper neighbour is tested first, so a texel open both above and below would be
    // highlighted. Row 11 asks for r = -1, which is outside, so the top row of the letters is all
    // 52.
    if (!letterAt(row - 1, column)) return kLetterHighlight;
    if (!letterAt(row + 1, column)) return kLetterShadow;
    return kLetterBody;
}

constexpr int16_t texel(int row, int column) {
    // The dark edge is tested before the light one and so owns the shared corners: row 0, column
    // 31 and row 31, column 0 both give 60.
    if (row == 0) return kFrameDark;
    if (column == 0) return kFrameDark;
    if (row == kTextureSide - 1 || column == kTextureSide - 1) return kFrameLight;
    if (letterAt(row, column)) return letterColour(row, column);
    return 0;
}

constexpr std::array<int16_t, kTextureItems> textureItems() {
    std::array<int16_t, kTextureItems> items{};
    // Goes row by row, matching the loops of readTexture: k = 355 is row 11, column 3, the first
    // letter texel, and yields 52.
    for (int k = 0; k < kTextureItems; ++k) items[static_cast<size_t>(k)] = texel(k / 32, k % 32);
    return items;
}

struct Rgb6 {
    int16_t r, g, b;
};

// Entries 0 to 15: the low half mixes 0 and 42, the high half 21 and 63. Entry 6 has its green
// halved to 21, which gives brown instead of dark yellow.
constexpr std::array<Rgb6, 16> kStandardColours = {{{0, 0, 0},
                                                    {0, 0, 42},
                                                    {0, 42, 0},
                                                    {0, 42, 42},
                                                    {42, 0, 0},
                                                    {42, 0, 42},
                                                    {42, 21, 0},
                                                    {42, 42, 42},
                                                    {21, 21, 21},
                                                    {21, 21, 63},
                                                    {21, 63, 21},
                                                    {21, 63, 63},
                                                    {63, 21, 21},
                                                    {63, 21, 63},
                                                    {63, 63, 21},
                                                    {63, 63, 63}}};

constexpr std::array<Rgb6, 16> kEmberRamp = {{{63, 47, 40},
                                              {61, 44, 37},
                                              {58, 41, 34},
                                              {56, 38, 31},
                                              {53, 35, 28},
                                              {51, 32, 25},
                                              {48, 29, 22},
                                              {45, 26, 19},
                                              {42, 23, 16},
                                              {38, 20, 13},
                                              {35, 17, 10},
                                              {31, 14, 7},
                                              {28, 11, 4},
                                              {24, 7, 0},
                                              {20, 5, 0},
                                              {16, 3, 0}}};

// Red values of entries 240 to 251; paletteEntry holds their green and blue at 31.
constexpr std::array<int16_t, 12> kRedRamp = {0, 10, 16, 22, 28, 33, 38, 43, 48, 53, 58, 63};

// Takes an index from 0 to 255; 256 would read past the four tail entries. The tests run upward
// and each relies on the earlier ones having failed, so their order matters.
constexpr Rgb6 paletteEntry(int i) {
    const int16_t k16 = static_cast<int16_t>(i % 16);
    // Falls in steps of 4 from 63 to 3 across a run of 16, so these ramps stop short of black.
    const int16_t v = static_cast<int16_t>(63 - 4 * k16);
    // Rises from 0 to exactly 63; the division drops the fraction, so k16 = 7 gives 441 / 15 = 29.
    const int16_t u = static_cast<int16_t>(63 * k16 / 15);
    auto w = [](int k) { return static_cast<int16_t>(63 * k / 8); };
    const auto n = [](int x) { return static_cast<int16_t>(63 - x); };
    if (i < 16) return kStandardColours[static_cast<size_t>(i)];
    if (i < 32) return {v, v, v};
    if (i < 48) return {v, 0, 0};
    if (i < 64) return {v, v, 0};
    if (i < 80) return {0, v, 0};
    if (i < 96) return {0, v, v};
    if (i < 112) return {0, 0, v};
    if (i < 128) return {v, 0, v};
    if (i < 144) return {n(u), u, u};
    if (i < 160) return {u, n(u), u};
    if (i < 176) return {u, u, n(u)};
    // From here to entry 223 the colours go round the hue circle in legs of nine and seven entries
    // in turn. Entry 184 has w(8) = 63, full magenta, so the next leg starts at w(1) = 7 with red
    // 56 and does not repeat it.
    if (i < 185) return {63, 0, w(i - 176)};
    if (i < 192) return {n(w(i - 184)), 0, 63};
    if (i < 201) return {0, w(i - 192), 63};
    if (i < 208) return {0, 63, n(w(i - 200))};
    if (i < 217) return {w(i - 208), 63, 0};
    if (i < 224) return {63, n(w(i - 216)), 0};
    if (i < 240) return kEmberRamp[static_cast<size_t>(i - 224)];
    if (i < 252) return {kRedRamp[static_cast<size_t>(i - 240)], 31, 31};
    constexpr std::array<Rgb6, 4> tail = {{{0, 0, 0}, {27, 27, 27}, {42, 42, 42}, {42, 42, 42}}};
    return tail[static_cast<size_t>(i - 252)];
}

constexpr std::array<int16_t, kPaletteItems> paletteItems() {
    std::array<int16_t, kPaletteItems> items{};
    for (int i = 0; i < 256; ++i) {
        const Rgb6 c = paletteEntry(i);
        // Entry i fills items 3i to 3i + 2: entry 20 has v = 63 - 16 = 47 and puts 47 into items
        // 60, 61 and 62.
        items[static_cast<size_t>(3 * i)] = c.r;
        items[static_cast<size_t>(3 * i + 1)] = c.g;
        items[static_cast<size_t>(3 * i + 2)] = c.b;
    }
    return items;
}

} // namespace gm::sections
