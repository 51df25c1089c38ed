// The song's pattern as a tracker shows it while it plays: the rows of the position being heard,
// the row heard on the middle line and highlighted, the rows before it above and those after it
// below (blank past the track's ends), so that the rows scroll up as the song goes on; and a
// header with the position in the order table, the row and the speed.
#pragma once

#include <cstdint>

#include "host/music_view/heard_row.h"
#include "host/music_view/pattern_text.h"
#include "host/music_view/text_run.h"
#include "sound/song.h"

namespace gm {

struct PatternWindow {
    int16_t orderPos = 0;
    int firstRow = 0;  // the row on the first line; rows outside 0-63 are blank lines
    int heardLine = 0; // the line of the row heard
    int lines = 0;
    bool highlight = false; // no row is highlighted before the first one has been played
};

// `lines` lines of rows around the row heard (at line lines / 2).
PatternWindow patternWindow(const HeardRow& heard, int lines);
// The row on line `line`, or -1 for a blank line.
int rowOnLine(const PatternWindow& window, int line);

// A channel's cell at a position and row, as the player reads it: an empty cell where the order
// table names a track outside 0-15.
Cell patternCell(const Song& song, int orderPos, int channel, int row);

// "POS 03/24  ROW 1A  SPEED 03": the position counted from 0, of the song's length, in decimal;
// the row and the speed in hex.
TextRun patternHeader(const Song& song, const HeardRow& heard);

} // namespace gm
