// The song section of the built-in data stream: counts, track and instrument lists, the order
// table, the packed cells of every listed track and the instrument register values.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "data/packed_cell.h"
#include "data/tracker_text.h"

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

// The twelve tracks as tracker text (data/song_tracks.inc), read at compile time.
inline constexpr std::string_view kSongText =
#include "data/song_tracks.inc"
    ;

inline constexpr TrackerText<kSongTracks> kSongTextCells = parseTrackerText<kSongTracks>(kSongText);
static_assert(TrackerTextCheck<kSongTextCells.fault, kSongTextCells.line>::ok);

// The cells the arrangement depends on: silence on track 0, the speed on track 1, the kick
// group on track 4 and the turnaround with its jump back to position 8 on track 11.
constexpr bool fixedCellsHold(const SongCells& cells) {
    bool holds = cells[0][0] == PackedCell{192, 12, 0} && cells[1][0] == PackedCell{4, 31, 3};
    for (size_t row = 1; row < kRowsPerTrack; ++row) holds = holds && cells[0][row] == kEmptyCell;
    for (size_t group = 0; group < kRowsPerTrack; group += 8) {
        holds = holds && cells[4][group] == PackedCell{2, 50, 80};
        holds = holds && cells[4][group + 1] == PackedCell{192, 2, 80};
        holds = holds && cells[4][group + 2] == PackedCell{192, 2, 80};
        holds = holds && cells[4][group + 3] == PackedCell{192, 12, 0};
    }
    return holds && cells[11][50] == PackedCell{4, 92, 60} && cells[11][63] == PackedCell{192, 11, 8};
}

// Every instrument a cell names is one the song loads.
constexpr bool instrumentsListed(const SongCells& cells) {
    for (const TrackCells& track : cells)
        for (const PackedCell& c : track) {
            const int instrument = ((c.b0 & 1) << 4) | (c.b1 >> 4);
            if (instrument > kSongInstruments) return false;
        }
    return true;
}

// (Checked only once the text reads cleanly, so a malformed text reports its own fault alone.)
inline constexpr bool kSongTextRead = kSongTextCells.fault == TextFault::none;
static_assert(!kSongTextRead || fixedCellsHold(kSongTextCells.cells), "the song text keeps the fixed cells");
static_assert(!kSongTextRead || instrumentsListed(kSongTextCells.cells),
              "the song text names instruments 1 to 7 only");

constexpr const SongCells& songCells() { return kSongTextCells.cells; }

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
