// The song section of the built-in data stream: counts, track and instrument lists, the order
// table, the packed cells of every listed track and the instrument register values.
#pragma once

#include <array>
#include <cstdint>

#include "data/packed_cell.h"

namespace gm::sections {

inline constexpr int kSongLength = 24;
inline constexpr int kChannels = 9;
inline constexpr int kSongTracks = 12;
inline constexpr int kSongInstruments = 7;
inline constexpr int kInstrumentValues = 11;

// Which track each channel plays at each position.
inline constexpr std::array<std::array<int16_t, kChannels>, kSongLength> kOrderTable = {{
    {1, 0, 0, 0, 0, 0, 0, 0, 0},  {1, 0, 0, 0, 0, 0, 0, 0, 0},  {1, 2, 3, 0, 0, 0, 0, 0, 0},
    {1, 2, 3, 0, 0, 0, 0, 0, 0},  {1, 2, 3, 4, 0, 0, 0, 0, 0},  {1, 2, 3, 4, 0, 0, 0, 0, 0},
    {1, 2, 3, 5, 0, 0, 0, 0, 0},  {1, 2, 3, 5, 0, 0, 0, 0, 0},  {1, 2, 3, 5, 6, 0, 0, 0, 0},
    {1, 2, 3, 5, 6, 0, 0, 0, 0},  {1, 2, 3, 5, 6, 7, 0, 0, 0},  {1, 2, 3, 5, 6, 7, 0, 0, 0},
    {1, 2, 3, 5, 6, 7, 0, 0, 0},  {1, 2, 3, 5, 6, 7, 0, 0, 0},  {0, 2, 3, 0, 0, 7, 0, 0, 0},
    {0, 2, 3, 8, 6, 7, 0, 0, 0},  {1, 0, 0, 5, 6, 7, 0, 0, 0},  {1, 0, 0, 5, 6, 7, 0, 0, 0},
    {1, 0, 0, 5, 6, 7, 0, 0, 0},  {1, 0, 0, 5, 6, 7, 0, 0, 0},  {1, 9, 10, 5, 6, 7, 0, 0, 0},
    {1, 9, 10, 5, 6, 7, 0, 0, 0}, {1, 9, 10, 5, 6, 7, 0, 0, 0}, {1, 9, 10, 5, 11, 7, 0, 0, 0},
}};

// Instruments 1 to 7: modulator/carrier characteristics, levels, attack/decay,
// sustain/release, waveforms, then feedback/connection.
inline constexpr std::array<std::array<int16_t, kInstrumentValues>, kSongInstruments> kInstruments = {{
    {2, 0, 16, 0, 250, 166, 136, 136, 1, 3, 0},
    {4, 8, 18, 8, 164, 163, 136, 79, 0, 3, 0},
    {1, 2, 8, 0, 197, 197, 196, 196, 2, 0, 0},
    {4, 8, 0, 4, 167, 167, 135, 135, 0, 3, 0},
    {1, 4, 0, 0, 247, 166, 138, 132, 0, 3, 0},
    {132, 4, 16, 4, 246, 246, 136, 136, 0, 3, 14},
    {136, 4, 0, 6, 246, 246, 76, 76, 0, 3, 8},
}};

using SongCells = std::array<TrackCells, kSongTracks>;

// The cells the arrangement depends on: silence on track 0, the speed on track 1, the kick
// group on track 4 and the turnaround with its jump back to position 8 on track 11.
constexpr void placeFixedCells(SongCells& cells) {
    cells[0][0] = {192, 12, 0};
    cells[1][0] = {4, 31, 3};
    for (int group = 0; group < kRowsPerTrack; group += 8) {
        const auto g = static_cast<size_t>(group);
        cells[4][g] = {2, 50, 80};
        cells[4][g + 1] = {192, 2, 80};
        cells[4][g + 2] = {192, 2, 80};
        cells[4][g + 3] = {192, 12, 0};
    }
    cells[11][50] = {4, 92, 60};
    cells[11][63] = {192, 11, 8};
}

constexpr SongCells songCells() {
    SongCells cells{};
    placeFixedCells(cells);
    return cells;
}

inline constexpr int kSongSectionItems = 3 + kSongTracks + kSongInstruments + kChannels * kSongLength +
                                         3 * kRowsPerTrack * kSongTracks +
                                         kInstrumentValues * kSongInstruments;

constexpr std::array<int16_t, kSongSectionItems> songItems() {
    std::array<int16_t, kSongSectionItems> items{};
    size_t at = 0;
    auto put = [&](int v) { items[at++] = static_cast<int16_t>(v); };
    put(kSongLength);
    put(kSongTracks);
    put(kSongInstruments);
    for (int t = 0; t < kSongTracks; ++t) put(t);
    for (int i = 1; i <= kSongInstruments; ++i) put(i);
    for (const auto& position : kOrderTable)
        for (int16_t track : position) put(track);
    const SongCells cells = songCells();
    for (const auto& track : cells)
        for (const PackedCell& c : track) {
            put(c.b0);
            put(c.b1);
            put(c.b2);
        }
    for (const auto& instrument : kInstruments)
        for (int16_t v : instrument) put(v);
    return items;
}

} // namespace gm::sections
