/*
 * Finds which row each line shows and which cell lies there. A window made by patternWindow is
 * read line by line through rowOnLine, whose rows go to patternCell; out-of-range values give -1
 * or an empty cell, so callers can ask for lines beyond the track.
 */
#include "host/music_view/pattern_view.h"

#include <algorithm>

namespace gm {

namespace {

constexpr Cell kEmptyCell{kNoteNone, 0, 0, 0};

} // namespace

PatternWindow patternWindow(const HeardRow& heard, int lines) {
    // The heard row stays on the middle line and the rows move past it. With 19 lines and row 3,
    // `firstRow` is -6, and the first six lines are blank.
    const int heardLine = lines / 2;
    return {
        .orderPos = heard.orderPos,
        .firstRow = heard.row - heardLine,
        .heardLine = heardLine,
        .lines = lines,
        .highlight = heard.started,
    };
}

int rowOnLine(const PatternWindow& window, int line) {
    const int row = window.firstRow + line;
    return line >= 0 && line < window.lines && row >= 0 && row < kTrackRows ? row : -1;
}

Cell patternCell(const Song& song, int orderPos, int channel, int row) {
    if (orderPos < 0 || orderPos >= kMaxPositions || channel < 0 || channel >= kSongChannels || row < 0 ||
        row >= kTrackRows)
        return kEmptyCell;
    // Cells are stored by track, and the order table says which track a channel plays at this
    // position.
    const int16_t track = song.orderTable[static_cast<size_t>(orderPos)][static_cast<size_t>(channel)];
    if (track < 0 || track >= kTrackCount) return kEmptyCell;
    return song.trackCells[static_cast<size_t>(track)][static_cast<size_t>(row)];
}

TextRun patternHeader(const Song& song, const HeardRow& heard) {
    const int positions = std::clamp(static_cast<int>(song.songLength), 1, kMaxPositions);
    TextRun run;
    run.append("POS ", kVgaLightGray);
    // Positions count from 0, so the last of 20 reads "19/20".
    appendDecimal(run, heard.orderPos, 2, kVgaWhite);
    run.append('/', kVgaLightGray);
    appendDecimal(run, positions, 2, kVgaLightGray);
    run.append("  ROW ", kVgaLightGray);
    appendHex(run, heard.row, 2, kVgaWhite);
    run.append("  SPEED ", kVgaLightGray);
    appendHex(run, heard.speed, 2, kVgaWhite);
    return run;
}

} // namespace gm
