/*
 * Judges each track once, then walks the order table channel by channel and lists those that reach
 * a playing track, in ascending order.
 */
#include "host/music_view/shown_channels.h"

#include <algorithm>

namespace gm {

bool trackPlaysSomething(const Song& song, int16_t track) {
    if (track < 0 || track >= kTrackCount) return false;
    // One cell is enough. Instrument 0 doesn't count, nor does a note of kNoteNone or above.
    for (const Cell& cell : song.trackCells[static_cast<size_t>(track)])
        if ((cell.note >= 0 && cell.note < kNoteNone) ||
            (cell.instrument > 0 && cell.instrument < kInstrumentCount))
            return true;
    return false;
}

ShownChannels soundingChannels(const Song& song) {
    // Keeps the walk inside the order table, and looks at one position even when the length is 0.
    const int positions = std::clamp(static_cast<int>(song.songLength), 1, kMaxPositions);
    std::array<bool, kTrackCount> trackPlays{};
    for (int16_t track = 0; track < kTrackCount; ++track)
        trackPlays[static_cast<size_t>(track)] = trackPlaysSomething(song, track);
    ShownChannels shown;
    for (int channel = 0; channel < kFmChannels; ++channel) {
        bool plays = false;
        for (int pos = 0; pos < positions && !plays; ++pos) {
            const int16_t track = song.orderTable[static_cast<size_t>(pos)][static_cast<size_t>(channel)];
            // The range test comes first, as it guards the index into trackPlays.
            plays = track >= 0 && track < kTrackCount && trackPlays[static_cast<size_t>(track)];
        }
        if (plays) shown.channel[static_cast<size_t>(shown.count++)] = static_cast<int8_t>(channel);
    }
    // With nothing to play, every channel is listed, so count is never 0 for the caller.
    if (shown.count == 0) {
        for (int channel = 0; channel < kFmChannels; ++channel)
            shown.channel[static_cast<size_t>(channel)] = static_cast<int8_t>(channel);
        shown.count = kFmChannels;
    }
    return shown;
}

} // namespace gm
