/*
 * Checks how a packed song section becomes playable tables, from one three-item cell up to the
 * song built into the program. Most inputs are laid out by a builder in the order the loader
 * reads: three counts, the track list, the instrument list, nine items per song position, 192 per
 * listed track and 11 per listed instrument. The loader takes its data from the stream in
 * sequence, so the tests compare the final stream position as well as the tables. Entries that
 * cannot be stored must still be consumed, or everything after them would be read from the wrong
 * place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/data_stream.h"
#include "data/song_section.h"
#include "data/start_tables.h"
#include "sound/song.h"

namespace gm {
namespace {

TEST(DecodeCell, UnpacksNoteOctaveInstrumentAndEffect) {
    struct Case {
        int16_t b0, b1, b2;
        Cell cell;
    };
    // The note is the high nibble of b0, the octave its next three bits, and the lowest bit is the
    // top bit of a five-bit instrument number. For 0xB7, 0x5E, 0x62 that gives note 11, octave 3,
    // instrument 16 + 5 = 21 and effect 0x0E62. The row of 255s fills each field to its maximum.
    const Case cases[] = {
        {4, 31, 3, {0, 2, 1, 0x0F03}},           {192, 0, 0, {12, 0, 0, 0}},
        {192, 12, 0, {12, 0, 0, 0x0C00}},        {2, 50, 80, {0, 1, 3, 0x0250}},
        {4, 92, 60, {0, 2, 5, 0x0C3C}},          {192, 11, 8, {12, 0, 0, 0x0B08}},
        {0xB7, 0x5E, 0x62, {11, 3, 21, 0x0E62}}, {255, 255, 255, {15, 7, 31, 0x0FFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeCell(c.b0, c.b1, c.b2), c.cell) << c.b0 << "," << c.b1 << "," << c.b2;
}

// A song section assembled item by item.
struct SectionBuilder {
    std::vector<int16_t> items;
    void add(std::initializer_list<int> values) {
        for (int v : values) items.push_back(static_cast<int16_t>(v));
    }
    // 64 rows of one repeated packed cell.
    void track(int b0, int b1, int b2) {
        for (int row = 0; row < 64; ++row) add({b0, b1, b2});
    }
    // Values count up from `first`, so a row shows both which block it came from and whether its
    // columns are in order: 100 gives 100 to 110.
    void instrument(int first) {
        for (int k = 0; k < 11; ++k) add({first + k});
    }
};

TEST(LoadSong, ReadsTheSectionInOrderAndTracksInListOrder) {
    SectionBuilder s;
    s.add({2, 3, 2}); // songLength, track count, instrument count
    s.add({3, 1, 3}); // track list: 3, then 1, then 3 again
    s.add({7, 2});    // instrument list
    s.add({1, 3, 0, 0, 0, 0, 0, 0, 0});
    s.add({3, 1, 1, 1, 1, 1, 1, 1, 5});
    s.track(0x14, 0x10, 0); // track 3: C sharp, octave 2, instrument 1
    s.track(0x28, 0x2F, 6); // track 1: D, octave 4, instrument 2, speed 6
    s.track(0xB0, 0x3C, 9); // track 3 again: B, octave 0, instrument 3, volume 9
    s.instrument(100);      // instrument 7
    s.instrument(200);      // instrument 2
    s.add({-999});          // the next section, not read
    DataStream stream(s.items);
    Song song;
    loadSong(stream, song);

    // Only the -999 marker is left, which shows that the loader stops at the end of its own
    // section.
    EXPECT_EQ(stream.position(), s.items.size() - 1);
    EXPECT_EQ(song.songLength, 2);
    EXPECT_EQ(song.orderTable[0], (std::array<int16_t, 9>{1, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(song.orderTable[1], (std::array<int16_t, 9>{3, 1, 1, 1, 1, 1, 1, 1, 5}));
    EXPECT_EQ(song.trackCells[1][0], (Cell{2, 4, 2, 0x0F06}));
    EXPECT_EQ(song.trackCells[1][63], (Cell{2, 4, 2, 0x0F06}));
    EXPECT_EQ(song.trackCells[3][0], (Cell{11, 0, 3, 0x0C09}))
        << "a track listed twice keeps its later cells";
    EXPECT_EQ(song.trackCells[0][0], (Cell{0, 0, 0, 0})) << "an unlisted track keeps zero cells";
    EXPECT_EQ(song.trackCells[5][10], (Cell{0, 0, 0, 0}));
    EXPECT_EQ(song.instrumentTable[7][0], 100);
    EXPECT_EQ(song.instrumentTable[7][10], 110);
    EXPECT_EQ(song.instrumentTable[2][0], 200);
    EXPECT_EQ(song.instrumentTable[0], Instrument{});
}

TEST(LoadSong, ABadStreamIsReadAsCountedWithoutWritingOutsideTheTables) {
    SectionBuilder s;
    s.add({26, 3, 3});   // 26 positions: two more than the table holds
    s.add({-1, 40, 15}); // track numbers outside 0-15, then a good one
    s.add({16, 31, 4});  // instrument numbers outside 0-15, then a good one
    // All 26 rows of nine must be consumed although 24 are kept. The 99 and -5 are stored as they
    // are, since order entries are not range-checked on loading.
    for (int p = 0; p < 26; ++p) s.add({p, 99, -5, 15, 0, 0, 0, 0, p});
    s.track(0x10, 0x10, 1); // track -1: dropped
    s.track(0x20, 0x20, 2); // track 40: dropped
    s.track(0x30, 0x30, 3); // track 15
    s.instrument(10);
    s.instrument(20);
    s.instrument(30); // instrument 4
    DataStream stream(s.items);
    Song song;
    loadSong(stream, song);

    EXPECT_EQ(stream.position(), s.items.size());
    EXPECT_EQ(song.songLength, 24);
    EXPECT_EQ(song.orderTable[23], (std::array<int16_t, 9>{23, 99, -5, 15, 0, 0, 0, 0, 23}));
    EXPECT_EQ(song.trackCells[15][0], (Cell{3, 0, 3, 0x0003}));
    // Cells of a dropped track must not spill into a neighbouring one, so each track below 15 has
    // to be empty still.
    for (size_t t = 0; t < 15; ++t) EXPECT_EQ(song.trackCells[t][0], Cell{}) << t;
    EXPECT_EQ(song.instrumentTable[4][0], 30);
    for (size_t n = 0; n < 16; ++n) {
        if (n == 4) continue;
        EXPECT_EQ(song.instrumentTable[n], Instrument{}) << n;
    }
}

TEST(LoadSong, ListsLongerThanTheirCapacityAreReadAndDropped) {
    SectionBuilder s;
    s.add({1, 101, 33});
    // Entries 0 to 99 name track 2 and the 101st names track 6, so a loader that kept one too many
    // would fill track 6.
    for (int i = 0; i < 101; ++i) s.add({i < 100 ? 2 : 6});
    for (int i = 0; i < 33; ++i) s.add({i < 32 ? 1 : 9});
    s.add({2, 2, 2, 2, 2, 2, 2, 2, 2});
    // Effects alternate 0 and 1, so entry 99 leaves 1 in track 2, while stopping one entry early
    // would leave 0. Note 4 in each cell makes track 6 visibly non-empty if it were kept.
    for (int i = 0; i < 101; ++i) s.track(0x40, 0, i % 2);
    for (int i = 0; i < 33; ++i) s.instrument(i);
    DataStream stream(s.items);
    Song song;
    loadSong(stream, song);
    EXPECT_EQ(stream.position(), s.items.size());
    EXPECT_EQ(song.trackCells[2][0].effect, 1) << "the 100th entry is the last one kept";
    EXPECT_EQ(song.trackCells[6][0], Cell{});
    // The 32nd instrument block starts at 31 and is the last kept for row 1; the 33rd, meant for
    // row 9, is consumed and dropped.
    EXPECT_EQ(song.instrumentTable[1][0], 31);
    EXPECT_EQ(song.instrumentTable[9], Instrument{});
}

TEST(LoadSong, TheBuiltInSong) {
    DataStream stream;
    StartTables tables;
    readStartTables(stream, tables);
    // The song follows the start tables in the same stream, so a wrong position here would make
    // the later checks meaningless; hence an assertion that ends the test.
    ASSERT_EQ(stream.position(), 2711u);
    Song song;
    loadSong(stream, song);
    // The song takes 2619 items, which fits 3 counts, 24 order rows (216), 12 tracks at 193 with
    // their list entry and 7 instruments at 12.
    EXPECT_EQ(stream.position(), 5330u);
    EXPECT_EQ(song.songLength, 24);
    for (size_t p = 0; p < 24; ++p) EXPECT_EQ(song.orderTable[p], sections::kOrderTable[p]) << p;
    EXPECT_EQ(song.orderTable[14], (std::array<int16_t, 9>{0, 2, 3, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(song.instrumentTable[0], Instrument{});
    EXPECT_EQ(song.instrumentTable[1], (Instrument{2, 0, 16, 0, 250, 166, 136, 136, 1, 3, 0}));
    EXPECT_EQ(song.instrumentTable[7], (Instrument{136, 4, 0, 6, 246, 246, 76, 76, 0, 3, 8}));
    EXPECT_EQ(song.instrumentTable[8], Instrument{});
    EXPECT_EQ(song.trackCells[0][0], (Cell{12, 0, 0, 0x0C00}));
    EXPECT_EQ(song.trackCells[1][0], (Cell{0, 2, 1, 0x0F03}));
    EXPECT_EQ(song.trackCells[4][8], (Cell{0, 1, 3, 0x0250}));
    EXPECT_EQ(song.trackCells[4][9], (Cell{12, 0, 0, 0x0250}));
    EXPECT_EQ(song.trackCells[4][11], (Cell{12, 0, 0, 0x0C00}));
    EXPECT_EQ(song.trackCells[11][50], (Cell{0, 2, 5, 0x0C3C}));
    EXPECT_EQ(song.trackCells[11][63], (Cell{12, 0, 0, 0x0B08}));
}

} // namespace
} // namespace gm
