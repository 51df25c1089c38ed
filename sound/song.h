// The tracker song: an order table of which track each of the 9 channels plays at each
// position, 16 tracks of 64 rows of cells, and 16 instruments of 11 chip register values.
#pragma once

#include <array>
#include <cstdint>

#include "data/data_stream.h"

namespace gm {

inline constexpr int kMaxPositions = 24;
inline constexpr int kSongChannels = 9;
inline constexpr int kTrackCount = 16;
inline constexpr int kTrackRows = 64;
inline constexpr int kInstrumentCount = 16;
inline constexpr int16_t kNoteNone = 12;

struct Cell {
    int16_t note = 0;       // 0-11 C to B, 12 no note
    int16_t octave = 0;     // the chip's block
    int16_t instrument = 0; // 0 none
    int16_t effect = 0;     // type * 256 + parameter
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

using Instrument = std::array<int16_t, 11>;

struct Song {
    int16_t songLength = 0;
    std::array<std::array<int16_t, kSongChannels>, kMaxPositions> orderTable{};
    std::array<std::array<Cell, kTrackRows>, kTrackCount> trackCells{};
    std::array<Instrument, kInstrumentCount> instrumentTable{};
};

Cell decodeCell(int16_t b0, int16_t b1, int16_t b2);

// Reads the song section: counts, track list, instrument list, order table, the cells of each
// listed track in list order, the instruments in list order. The stream is read exactly as its
// counts say; entries that would fall outside the song's tables are read and dropped, so a bad
// stream cannot write outside them: list entries past the lists' capacities (100 tracks, 32
// instruments), the cells of a track number or the values of an instrument number outside 0-15,
// order table rows past 24 positions (songLength is then cut to 24). Order table entries are
// kept as read; the player plays a track number outside 0-15 as an empty track.
void loadSong(DataStream& stream, Song& song);

} // namespace gm
