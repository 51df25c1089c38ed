/*
 * Checks the text and row arithmetic of the pattern display without drawing it: cells in five
 * notations, the header, the row that falls on each line and the choice of channels to show. Small
 * hand-made songs cover the edges. One long test plays the built-in song: the state after each
 * tick goes to the tracker, whose heard row feeds the window and header, and these are compared
 * with what the player reported.
 */
#include "host/music_view/pattern_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/music_view/shown_channels.h"
#include "tests/host/music_view/built_in_song.h"

namespace gm {
namespace {

using testing::builtInSong;
using testing::SongPlayer;

std::string cellString(const Cell& cell, CellFormat format) {
    TextRun run;
    appendCell(run, cell, format);
    return std::string(run.text());
}

TEST(PatternText, CellsInEachNotation) {
    struct Case {
        Cell cell;
        const char* full;
        const char* shortForm;
        const char* packed;
        const char* noteInstrument;
        const char* note;
    };
    // Note 1 is C#, but note 0 is C, so a zeroed cell reads C-0 and emptiness needs kNoteNone.
    // Instrument 15 prints in hex as 0F or F. Instrument 0 and effect 0 become dots, while effect
    // 0x0C00 still prints. In the last case note 13 and instrument 20 are out of range and print
    // as empty.
    const Case cases[] = {
        {{1, 4, 1, 0x0C20}, "C#4 01 C20", "C#4 1 C20", "C#41C20", "C#4 1", "C#4"},
        {{11, 2, 15, 0x0037}, "B-2 0F 037", "B-2 F 037", "B-2F037", "B-2 F", "B-2"},
        {{kNoteNone, 0, 0, 0}, "--- .. ...", "--- . ...", "---....", "--- .", "---"},
        {{kNoteNone, 0, 0, 0x0C00}, "--- .. C00", "--- . C00", "---.C00", "--- .", "---"},
        {{0, 0, 0, 0}, "C-0 .. ...", "C-0 . ...", "C-0....", "C-0 .", "C-0"},
        {{13, 3, 20, 0x0B08}, "--- .. B08", "--- . B08", "---.B08", "--- .", "---"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellString(c.cell, CellFormat::Full), c.full);
        EXPECT_EQ(cellString(c.cell, CellFormat::Short), c.shortForm);
        EXPECT_EQ(cellString(c.cell, CellFormat::Packed), c.packed);
        EXPECT_EQ(cellString(c.cell, CellFormat::NoteInstrument), c.noteInstrument);
        EXPECT_EQ(cellString(c.cell, CellFormat::Note), c.note);
        // Each text must be as long as cellChars says, here 10, 9, 7, 5 and 3 characters, or
        // columns laid out by that width would not line up.
        for (CellFormat format : kCellFormatsWidestFirst)
            EXPECT_EQ(static_cast<int>(cellString(c.cell, format).size()), cellChars(format));
    }
}

TEST(PatternText, EmptyFieldsAreDimmedAndFilledOnesAreNot) {
    TextRun run;
    appendCell(run, {kNoteNone, 0, 3, 0}, CellFormat::Full); // "--- 03 ..."
    ASSERT_EQ(run.text(), "--- 03 ...");
    for (int i : {0, 1, 2, 7, 8, 9}) EXPECT_EQ(run.colors[static_cast<size_t>(i)], kDimColor) << i;
    for (int i : {4, 5}) EXPECT_NE(run.colors[static_cast<size_t>(i)], kDimColor) << i;
}

TEST(PatternView, TheHeaderSaysPositionRowAndSpeed) {
    Song song;
    song.songLength = 12;
    const TextRun header = patternHeader(song, {.orderPos = 3, .row = 0x1A, .speed = 6, .started = true});
    EXPECT_EQ(header.text(), "POS 03/12  ROW 1A  SPEED 06");
}

TEST(PatternView, RowsAroundTheOneHeardBlankPastTheTrack) {
    const PatternWindow top = patternWindow({.orderPos = 2, .row = 1, .speed = 3, .started = true}, 9);
    EXPECT_EQ(top.heardLine, 4);
    EXPECT_EQ(rowOnLine(top, 4), 1);
    EXPECT_EQ(rowOnLine(top, 3), 0);
    EXPECT_EQ(rowOnLine(top, 2), -1);
    EXPECT_EQ(rowOnLine(top, 8), 5);
    const PatternWindow bottom = patternWindow({.orderPos = 2, .row = 62, .speed = 3, .started = true}, 10);
    EXPECT_EQ(rowOnLine(bottom, bottom.heardLine), 62);
    EXPECT_EQ(rowOnLine(bottom, bottom.heardLine + 1), 63);
    EXPECT_EQ(rowOnLine(bottom, bottom.heardLine + 2), -1);
    EXPECT_FALSE(patternWindow(HeardRow{}, 10).highlight) << "nothing played yet";
}

TEST(PatternView, ACellOfATrackOutsideTheTableIsEmpty) {
    Song song;
    song.orderTable[0][4] = 31;
    song.trackCells[1][7] = {3, 4, 2, 0x0F02};
    song.orderTable[0][1] = 1;
    EXPECT_EQ(patternCell(song, 0, 4, 7), (Cell{kNoteNone, 0, 0, 0}));
    EXPECT_EQ(patternCell(song, 0, 1, 7), (Cell{3, 4, 2, 0x0F02}));
}

// The row on the highlighted line is the one the player processed last, through the whole
// song and its jump back, and its cells are that row's.
TEST(PatternView, TheHighlightedRowIsThePlayersRowAllThroughTheSong) {
    SongPlayer p(builtInSong());
    HeardRowTracker tracker;
    const ShownChannels shown = soundingChannels(p.song);
    int16_t pos = -1, row = -1;
    int checked = 0;
    // Time for two passes of 24 positions of 64 rows at 3 ticks, 9216 ticks in all.
    for (int t = 1; t <= 2 * 24 * 64 * 3; ++t) {
        int16_t tickPos = 0, tickRow = 0;
        // A tick that processes no row leaves pos and row at the last one processed.
        if (p.tick(tickPos, tickRow)) {
            pos = tickPos;
            row = tickRow;
        }
        // Called on each tick, before the skip below, so that the tracker sees each change of row.
        const HeardRow& heard = tracker.observe(p.song, p.player.state);
        // As 7 is no multiple of the 3 ticks in a row, the 1316 checks fall on different ticks of
        // a row in turn.
        if (t % 7 != 0) continue;
        const PatternWindow window = patternWindow(heard, 41);
        ASSERT_TRUE(window.highlight);
        ASSERT_EQ(rowOnLine(window, window.heardLine), row) << "tick " << t;
        ASSERT_EQ(window.orderPos, pos) << "tick " << t;
        char expected[40];
        std::snprintf(expected, sizeof expected, "POS %02d/24  ROW %02X  SPEED 03", pos, row);
        ASSERT_EQ(patternHeader(p.song, heard).text(), expected);
        for (int k = 0; k < shown.count; ++k) {
            const int channel = shown.channel[static_cast<size_t>(k)];
            const int16_t track = p.song.orderTable[static_cast<size_t>(pos)][static_cast<size_t>(channel)];
            ASSERT_EQ(patternCell(p.song, window.orderPos, channel, row),
                      p.song.trackCells[static_cast<size_t>(track)][static_cast<size_t>(row)]);
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(ShownChannels, TheBuiltInSongSoundsOnItsFirstSixChannels) {
    const ShownChannels shown = soundingChannels(builtInSong());
    EXPECT_EQ(shown.count, 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(shown.channel[static_cast<size_t>(k)], k);
}

TEST(ShownChannels, OnlyChannelsWithANoteOrInstrumentSomewhere) {
    Song song;
    song.songLength = 2;
    // Cells with an effect but no note or instrument do not make a channel sound.
    for (auto& track : song.trackCells) track.fill({kNoteNone, 0, 0, 0x0C00});
    for (auto& position : song.orderTable) position.fill(0);
    EXPECT_EQ(soundingChannels(song).count, 9) << "a song that plays nothing shows every channel";
    song.trackCells[3][40] = {kNoteNone, 0, 2, 0};
    song.orderTable[1][7] = 3;  // an instrument only, at the second position
    song.orderTable[2][2] = 3;  // past the song's length
    song.orderTable[0][4] = 40; // outside the table: an empty track
    // Channel 7 alone is left: position 1 is within the length of 2, and its track 3 has the
    // instrument at row 40.
    const ShownChannels shown = soundingChannels(song);
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.channel[0], 7);
}

} // namespace
} // namespace gm
