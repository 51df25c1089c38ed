/*
 * Turns the song section of a data stream into the tables of a Song. loadSong takes the items
 * strictly in order and passes three at a time to decodeCell. Whether an entry fits is checked
 * when it is stored, after its item was taken, so a dropped entry still moves the stream on and
 * the sections after it stay aligned.
 */
#include "sound/song.h"

namespace gm {

// Unpacks by shifts and masks: 4, 31, 3 gives note 0, octave 2, instrument 1 and effect F03h. The
// low bit of b0 is the instrument's fifth bit.
Cell decodeCell(int16_t b0, int16_t b1, int16_t b2) {
    Cell c;
    c.note = static_cast<int16_t>(b0 / 16);
    c.octave = static_cast<int16_t>((b0 / 2) & 7);
    c.instrument = static_cast<int16_t>(((b0 & 1) * 16) | (b1 / 16));
    c.effect = static_cast<int16_t>(((b1 & 15) * 256) | b2);
    return c;
}

void loadSong(DataStream& stream, Song& song) {
    constexpr int kTrackListCapacity = 100;
    constexpr int kInstrumentListCapacity = 32;
    std::array<int16_t, kTrackListCapacity> trackList{};
    std::array<int16_t, kInstrumentListCapacity> instrumentList{};

    song.songLength = stream.readItem();
    const int16_t trackCount = stream.readItem();
    const int16_t instrumentCount = stream.readItem();
    for (int i = 0; i < trackCount; ++i) {
        const int16_t t = stream.readItem();
        if (i < kTrackListCapacity) trackList[static_cast<size_t>(i)] = t;
    }
    for (int i = 0; i < instrumentCount; ++i) {
        const int16_t n = stream.readItem();
        if (i < kInstrumentListCapacity) instrumentList[static_cast<size_t>(i)] = n;
    }
    for (int p = 0; p < song.songLength; ++p) {
        for (int c = 0; c < kSongChannels; ++c) {
            const int16_t track = stream.readItem();
            if (p < kMaxPositions) song.orderTable[static_cast<size_t>(p)][static_cast<size_t>(c)] = track;
        }
    }
    for (int i = 0; i < trackCount; ++i) {
        // -1 fails the range check below, so the rows of an unlisted track are read and dropped.
        const int16_t t = i < kTrackListCapacity ? trackList[static_cast<size_t>(i)] : int16_t{-1};
        for (int row = 0; row < kTrackRows; ++row) {
            const int16_t b0 = stream.readItem();
            const int16_t b1 = stream.readItem();
            const int16_t b2 = stream.readItem();
            if (t >= 0 && t < kTrackCount)
                song.trackCells[static_cast<size_t>(t)][static_cast<size_t>(row)] = decodeCell(b0, b1, b2);
        }
    }
    for (int i = 0; i < instrumentCount; ++i) {
        const int16_t n = i < kInstrumentListCapacity ? instrumentList[static_cast<size_t>(i)] : int16_t{-1};
        Instrument values{};
        for (auto& v : values) v = stream.readItem();
        if (n >= 0 && n < kInstrumentCount) song.instrumentTable[static_cast<size_t>(n)] = values;
    }
    // Cut after the reading: a smaller count in the order table loop would leave items behind for
    // the tracks.
    if (song.songLength > kMaxPositions) song.songLength = kMaxPositions;
}

} // namespace gm
