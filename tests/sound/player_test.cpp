/*
 * Drives the FM music player one tick at a time and checks the register writes it sends, the rows
 * it steps through and the channel state it leaves. Small builders produce the expected writes for
 * key-off, instrument load, levels and note-on, and tests join them in the order the player must
 * send them. A rig holds a machine with a recording chip, a nearly empty song and the player;
 * tests edit the song or player state first, then tick. Where play goes is read from the state
 * just before a tick, what is heard from the writes just after it. The last test runs the built-in
 * song and follows only its timeline.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "data/data_stream.h"
#include "data/start_tables.h"
#include "sound/player.h"
#include "tests/support/recording_fm_chip.h"

namespace gm {
namespace {

using testing::RecordingFmChip;
using testing::RegisterWrite;
using Writes = std::vector<RegisterWrite>;
using RowAddress = std::pair<int, int>; // position, row

// Indexed by channel: the register offset of the channel's first operator, so channel 3 uses 8.
// The second operator sits 3 higher, which is why the builders below pair bases such as 0x40 and
// 0x43.
constexpr OperatorSlotTable kSlots{0, 1, 2, 8, 9, 10, 16, 17, 18};
// Indexed by semitone from C to B, so the note constants below double as indexes: kE is 4 and
// selects 0x1B0.
constexpr FNumberTable kFNumbers{0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                 0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};
constexpr Cell kRest{kNoteNone, 0, 0, 0};
constexpr int16_t kC = 0, kD = 2, kE = 4, kA = 9, kB = 11;

// An effect is written as in a tracker: the command in the third hex digit, the parameter in the
// low byte. 0x0F03 is F with 03. Command 0 with a nonzero parameter, such as 0x0037, is an
// arpeggio, and plain 0 means no effect.
Cell note(int16_t n, int16_t octave, int16_t instrument = 0, int16_t effect = 0) {
    return {n, octave, instrument, effect};
}
Cell effectOnly(int16_t effect) { return {kNoteNone, 0, 0, effect}; }

// The low byte of the F-number goes first; the second register packs its high bits, the octave
// from bit 2 up, and the key-on bit 0x20. For 0x1B0 in octave 3 that is 0xB0, then 1 | 12 | 0x20 =
// 0x2D.
Writes noteOnWrites(int ch, int fnum, int octave) {
    return {{static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF)},
            {static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>((fnum / 256) | (octave * 4) | 0x20)}};
}
// Zero clears the key-on bit together with the octave and the high F-number bits, so a following
// note has to send both pitch registers again.
Writes keyOffWrites(int ch) { return {{static_cast<uint8_t>(0xB0 + ch), 0}}; }
Writes levelWrites(int ch, int modulator, int carrier) {
    const auto s = static_cast<uint8_t>(kSlots[static_cast<size_t>(ch)]);
    return {{static_cast<uint8_t>(0x40 + s), static_cast<uint8_t>(modulator)},
            {static_cast<uint8_t>(0x43 + s), static_cast<uint8_t>(carrier)}};
}
// Bytes 0 to 9 alternate between the two operators and are addressed by slot; byte 10 goes to a
// register addressed by channel. Bytes 2 and 3 are the levels, so a load by itself puts the
// channel at the instrument's full volume, and a lower volume needs levelWrites after it.
Writes loadWrites(int ch, const Instrument& v) {
    const auto s = static_cast<uint8_t>(kSlots[static_cast<size_t>(ch)]);
    const uint8_t bases[10] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3};
    Writes w;
    for (size_t k = 0; k < 10; ++k)
        w.push_back({static_cast<uint8_t>(bases[k] + s), static_cast<uint8_t>(v[k])});
    w.push_back({static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>(v[10])});
    return w;
}
Writes join(std::initializer_list<Writes> parts) {
    Writes all;
    for (const Writes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A small song: every track empty, every position playing track 0 on every channel.
struct PlayerRig {
    // The machine is given a pointer to the chip member, so a rig has to stay where it was built;
    // tests that need several create a new one for each case.
    PlayerRig() {
        machine.board().plugFmChip(&chip);
        song.songLength = 1;
        for (auto& track : song.trackCells) track.fill(kRest);
        // Nonzero, unequal level bytes make volume scaling visible and would expose swapped
        // operators. Instrument 3 has zero levels.
        song.instrumentTable[2] = Instrument{0x21, 0x22, 16, 8, 0xF1, 0xF2, 0x71, 0x72, 1, 2, 6};
        song.instrumentTable[3] = Instrument{0x31, 0x32, 0, 0, 0xE1, 0xE2, 0x61, 0x62, 0, 0, 1};
    }

    // Clearing first means the result holds this tick's writes alone, in order, so an expected
    // list also proves that nothing else was sent.
    Writes tick() {
        chip.writes.clear();
        player.onTick();
        return chip.writes;
    }
    // Runs ticks and lists the rows processed, in order.
    std::vector<RowAddress> rowsPlayed(int ticks) {
        std::vector<RowAddress> rows;
        for (int i = 0; i < ticks; ++i) {
            // A row is due when the tick counter has reached the speed. This has to be looked at
            // before onTick, which resets the counter and moves the position and row on.
            if (player.state.tickCount == static_cast<float>(player.state.speed))
                rows.emplace_back(player.state.orderPos, player.state.row);
            player.onTick();
        }
        return rows;
    }
    // Track 15 sets speed 1 on every row and plays on channel 8 at every position.
    void speedOneEverywhere() {
        // With a row on every tick, the tick index equals the number of rows played, so tests can
        // compute where play should be. Channel 8 carries the speed, which leaves the lower
        // channels free for the case under test.
        song.trackCells[15].fill(effectOnly(0x0F01));
        for (auto& position : song.orderTable) position[8] = 15;
        player.state.speed = 1;
        player.state.tickCount = 1.0f;
    }

    NullHost host;
    Machine machine{host};
    RecordingFmChip chip;
    Song song;
    // Declared last because members are built in declaration order and the player takes the
    // machine and the song. It sees later edits to the song, which is why tests can fill tracks
    // after construction.
    PlayerTick player{machine, song, kSlots, kFNumbers};
};

// The aliases below are all this one class; TEST_F takes the suite name from the alias, so tests
// are grouped by topic without separate fixtures.
struct PlayerFixture : ::testing::Test, PlayerRig {};

using PlayerRowStep = PlayerFixture;
using PlayerCellPass = PlayerFixture;
using PlayerEffects = PlayerFixture;
using PlayerGuards = PlayerFixture;

TEST_F(PlayerRowStep, FirstTickPlaysRowZeroAtOnceThenEverySpeedTicks) {
    song.instrumentTable[1] = Instrument{2, 0, 16, 0, 250, 166, 136, 136, 1, 3, 0};
    song.orderTable[0][0] = 1;
    song.trackCells[1][0] = note(kC, 2, 1, 0x0F03);
    song.trackCells[1][1] = note(kE, 2);

    EXPECT_EQ(tick(), join({keyOffWrites(0), loadWrites(0, song.instrumentTable[1]), levelWrites(0, 16, 0),
                            noteOnWrites(0, 0x157, 2)}));
    EXPECT_TRUE(tick().empty());
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(tick(), join({keyOffWrites(0), noteOnWrites(0, 0x1B0, 2)})) << "row 1 on the fourth tick";
    // Four ticks have run, so these are ticks 5 to 13; at speed 3 rows fall on ticks 7, 10 and 13.
    EXPECT_EQ(rowsPlayed(9), (std::vector<RowAddress>{{0, 2}, {0, 3}, {0, 4}}));
}

TEST_F(PlayerRowStep, SpeedZeroHaltsRowsWhileRefreshesGoOn) {
    struct Case {
        const char* what;
        Cell speedCell;
    };
    for (const Case& c :
         {Case{"F00", effectOnly(0x0F00)}, Case{"F10", effectOnly(0x0F10)}, Case{"no F", kRest}}) {
        PlayerRig f;
        f.song.orderTable[0][0] = 1;
        f.song.orderTable[0][1] = 2;
        // The arpeggio gives each tick something to write, so the test can tell halted rows from a
        // player that has stopped altogether.
        f.song.trackCells[1].fill(note(kC, 4, 0, 0x0037));
        f.song.trackCells[2][0] = c.speedCell;
        EXPECT_EQ(f.rowsPlayed(1), (std::vector<RowAddress>{{0, 0}})) << c.what;
        for (int i = 0; i < 20; ++i) {
            const Writes w = f.tick();
            ASSERT_EQ(w.size(), 2u) << c.what << ": the arpeggio refresh alone";
            EXPECT_EQ(w[0].reg, 0xA0);
        }
        EXPECT_EQ(f.player.state.row, 1) << c.what;
        // The counter grew by one on the first tick and on each of the 20 after it, and never met
        // the speed again.
        EXPECT_EQ(f.player.state.tickCount, 21.0f) << c.what;
    }
}

TEST_F(PlayerRowStep, SpeedOneProcessesARowEveryTick) {
    song.trackCells[0][0] = effectOnly(0x0F01);
    const auto rows = rowsPlayed(70);
    ASSERT_EQ(rows.size(), 70u);
    EXPECT_EQ(rows[1], (RowAddress{0, 1}));
    EXPECT_EQ(rows[63], (RowAddress{0, 63}));
    EXPECT_EQ(rows[64], (RowAddress{0, 0})) << "one position: it starts over";
}

// The four instrument/note cases of the cell pass, on channel 0, with instrument 2
// (level bytes 16 and 8) and instrument 3 (level bytes 0 and 0).
TEST_F(PlayerCellPass, ByInstrumentAndNote) {
    const Instrument& i2 = song.instrumentTable[2];
    const Instrument& i3 = song.instrumentTable[3];
    struct Case {
        const char* what;
        int16_t instrument, volume; // channel state before
        Cell cell;
        Writes writes;
        int16_t instrumentAfter, volumeAfter;
    };
    // A level write is expected when the volume changes, or when a load has put back full levels
    // on a channel that is quieter than 64. The scaled values fit 64 - (64 - level) * volume / 64,
    // rounded down: level 16 at volume 32 gives 64 - 24 = 40, level 8 gives 36, and volume 2 gives
    // 63 for both.
    const Case cases[] = {
        {"instrument and note on a fresh channel", 0, 0, note(kE, 3, 2),
         join({keyOffWrites(0), loadWrites(0, i2), levelWrites(0, 16, 8), noteOnWrites(0, 0x1B0, 3)}), 2, 64},
        {"same instrument at full volume: no reload", 2, 64, note(kE, 3, 2),
         join({keyOffWrites(0), noteOnWrites(0, 0x1B0, 3)}), 2, 64},
        {"same instrument, lower volume: back to full", 2, 30, note(kE, 3, 2),
         join({keyOffWrites(0), levelWrites(0, 16, 8), noteOnWrites(0, 0x1B0, 3)}), 2, 64},
        {"another instrument", 2, 64, note(kE, 3, 3),
         join({keyOffWrites(0), loadWrites(0, i3), noteOnWrites(0, 0x1B0, 3)}), 3, 64},
        {"instrument, note and C20", 2, 64, note(kE, 3, 2, 0x0C20),
         join({keyOffWrites(0), levelWrites(0, 40, 36), noteOnWrites(0, 0x1B0, 3)}), 2, 32},
        {"instrument without note reloads the loaded one", 2, 64, note(kNoteNone, 0, 2), loadWrites(0, i2), 2,
         64},
        {"instrument without note on a silent channel: volume 2", 0, 0, note(kNoteNone, 0, 2),
         join({loadWrites(0, i2), levelWrites(0, 63, 63)}), 2, 2},
        {"instrument without note keeps a lower volume", 2, 32, note(kNoteNone, 0, 2),
         join({loadWrites(0, i2), levelWrites(0, 40, 36)}), 2, 32},
        {"instrument without note, C10", 2, 64, note(kNoteNone, 0, 2, 0x0C10),
         join({loadWrites(0, i2), levelWrites(0, 52, 50)}), 2, 16},
        {"C00 alone sets volume 2", 2, 64, effectOnly(0x0C00), levelWrites(0, 63, 63), 2, 2},
        {"an empty cell writes nothing", 2, 64, kRest, {}, 2, 64},
        {"note without instrument keeps instrument and volume", 2, 40, note(kD, 5),
         join({keyOffWrites(0), noteOnWrites(0, 0x181, 5)}), 2, 40},
        {"note without instrument, C00: volume before the note", 2, 64, note(kD, 5, 0, 0x0C00),
         join({keyOffWrites(0), levelWrites(0, 63, 63), noteOnWrites(0, 0x181, 5)}), 2, 2},
        {"instrument 20 is no instrument", 2, 40, note(kD, 5, 20),
         join({keyOffWrites(0), noteOnWrites(0, 0x181, 5)}), 2, 40},
        {"note 13 is no note", 2, 40, note(13, 5), {}, 2, 40},
    };
    for (const Case& c : cases) {
        PlayerRig f;
        f.song.orderTable[0][0] = 1;
        f.song.trackCells[1][0] = c.cell;
        f.player.channels[0].instrument = c.instrument;
        f.player.channels[0].volume = c.volume;
        EXPECT_EQ(f.tick(), c.writes) << c.what;
        EXPECT_EQ(f.player.channels[0].instrument, c.instrumentAfter) << c.what;
        EXPECT_EQ(f.player.channels[0].volume, c.volumeAfter) << c.what;
        EXPECT_EQ(f.player.channels[0].effect, c.cell.effect) << c.what;
    }
}

TEST_F(PlayerCellPass, ANoteRecordsItsPitchAndEndsAPortamento) {
    song.orderTable[0][4] = 1;
    song.trackCells[1][0] = note(kA, 6, 3);
    player.channels[4].portaActive = 1;
    player.channels[4].portaOffset = -40;
    tick();
    const ChannelState& c = player.channels[4];
    EXPECT_EQ(c.note, kA);
    EXPECT_EQ(c.octave, 6);
    EXPECT_EQ(c.baseFnum, 0x241);
    EXPECT_EQ(c.portaActive, 0);
    EXPECT_EQ(c.portaOffset, 0);
}

// Where play goes on after a row with position jumps and pattern breaks on channels 2 and 5.
TEST_F(PlayerEffects, PositionJumpAndPatternBreak) {
    struct Case {
        const char* what;
        int position;
        int16_t channel2, channel5;
        RowAddress next;
    };
    // Parameters are hexadecimal, so D10 means row 16 and D40 row 64, one past the last row. The
    // song has four positions, which makes B04 and B09 invalid. A row whose jumps are all ignored
    // simply goes on to row 6.
    const Case cases[] = {
        {"B03", 1, 0x0B03, 0, {3, 0}},
        {"D10 goes to row 16 of the next position", 1, 0x0D10, 0, {2, 16}},
        {"B then D: the B position at the D row", 1, 0x0B03, 0x0D10, {3, 16}},
        {"D then B: the same", 1, 0x0D10, 0x0B03, {3, 16}},
        {"an invalid B leaves a valid one standing", 1, 0x0B02, 0x0B09, {2, 0}},
        {"of two valid Bs the higher channel's", 1, 0x0B02, 0x0B00, {0, 0}},
        {"B to the current position restarts it", 1, 0x0B01, 0, {1, 0}},
        {"B04 is past the song: ignored", 1, 0x0B04, 0, {1, 6}},
        {"D64 is past the track: ignored", 1, 0x0D40, 0, {1, 6}},
        {"D on the last position continues on position 0", 3, 0x0D05, 0, {0, 5}},
    };
    for (const Case& c : cases) {
        PlayerRig f;
        f.song.songLength = 4;
        f.speedOneEverywhere();
        const auto p = static_cast<size_t>(c.position);
        f.song.orderTable[p][2] = 10;
        f.song.orderTable[p][5] = 11;
        f.song.trackCells[10][5] = effectOnly(c.channel2);
        f.song.trackCells[11][5] = effectOnly(c.channel5);
        // Only the tested position holds the jump, so earlier ones play straight through: position
        // p starts at index 64 * p, row 5 is at 64 * p + 5, and the entry after it shows where the
        // effect led.
        const auto rows = f.rowsPlayed(64 * c.position + 7);
        ASSERT_EQ(rows[static_cast<size_t>(64 * c.position + 5)], (RowAddress{c.position, 5})) << c.what;
        EXPECT_EQ(rows[static_cast<size_t>(64 * c.position + 6)], c.next) << c.what;
    }
}

TEST_F(PlayerEffects, PatternLoopPlaysTheMarkedRowsThreeTimes) {
    speedOneEverywhere();
    song.orderTable[0][3] = 1;
    // E60 marks row 8 as the loop start; E62 on row 15 asks for two repeats, three passes in all.
    song.trackCells[1][8] = effectOnly(0x0E60);
    song.trackCells[1][15] = effectOnly(0x0E62);
    // 16 rows up to the loop command, two repeats of 8, the remaining 48, then 17 more that reach
    // the first jump back on the next pass: 97 ticks.
    const auto rows = rowsPlayed(16 + 8 + 8 + 48 + 17);
    std::vector<RowAddress> expected;
    for (int r = 0; r < 16; ++r) expected.emplace_back(0, r);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 8; r < 16; ++r) expected.emplace_back(0, r);
    for (int r = 16; r < 64; ++r) expected.emplace_back(0, r);
    for (int r = 0; r < 16; ++r) expected.emplace_back(0, r);
    expected.emplace_back(0, 8); // the loop runs again on the next pass through the position
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(player.state.loopActive, 1);
}

TEST_F(PlayerEffects, PatternBreakOverridesALoopInTheSameRow) {
    song.songLength = 2;
    speedOneEverywhere();
    song.orderTable[0][3] = 1;
    song.orderTable[0][4] = 2;
    song.trackCells[1][8] = effectOnly(0x0E60);
    song.trackCells[1][15] = effectOnly(0x0E62);
    // The break sits on channel 4, after the loop's channel 3.
    song.trackCells[2][15] = effectOnly(0x0D05);
    const auto rows = rowsPlayed(17);
    EXPECT_EQ(rows[15], (RowAddress{0, 15}));
    EXPECT_EQ(rows[16], (RowAddress{1, 5}));
}

TEST_F(PlayerEffects, ArpeggioCyclesNoteAndTwoOffsetsByTheFreeRunningCounter) {
    // No F command is given, so rows halt after row 0 and the arpeggio runs undisturbed. Offsets 1
    // and 3 from B reach indexes 12 and 14, which become C and D one octave up.
    song.orderTable[0][1] = 1;
    song.trackCells[1][0] = note(kB, 3, 0, 0x0013); // B, then C and D of the next octave
    EXPECT_EQ(tick(), join({keyOffWrites(1), noteOnWrites(1, 0x287, 3), noteOnWrites(1, 0x287, 3)}));
    EXPECT_EQ(tick(), noteOnWrites(1, 0x157, 4));
    EXPECT_EQ(tick(), noteOnWrites(1, 0x181, 4));
    EXPECT_EQ(tick(), noteOnWrites(1, 0x287, 3));
}

TEST_F(PlayerEffects, ArpeggioPhaseZeroTwiceWhereTheCounterWraps) {
    song.orderTable[0][0] = 1;
    song.trackCells[1][0] = note(kC, 4, 0, 0x0047);
    // The phase is the counter modulo 3, and the counter wraps after 16383. 16382 leaves 2 and
    // 16383 leaves 0, then the wrap gives 0 again, because 16384 is not a multiple of 3.
    player.state.arpCounter = 16382;
    const Writes base = noteOnWrites(0, 0x157, 4);
    EXPECT_EQ(tick(), join({keyOffWrites(0), base, noteOnWrites(0, 0x202, 4)})); // 16382: phase 2
    EXPECT_EQ(tick(), base);                                                     // 16383: phase 0
    EXPECT_EQ(player.state.arpCounter, 0);
    EXPECT_EQ(tick(), base); // 0: phase 0 again
    EXPECT_EQ(tick(), noteOnWrites(0, 0x1B0, 4));
}

// Offsets that pass B step up an octave for each further 12 semitones, so no note reads past
// the 12 F-numbers.
TEST_F(PlayerEffects, ArpeggioNotesPastTheTable) {
    struct Case {
        int16_t note, octave, parameter;
        std::array<int16_t, 2> fnums, octaves;
    };
    // The high digit of the parameter is the first offset, the low digit the second. B in octave 2
    // with 0xFD: 11 + 15 = 26 is two octaves and index 2, so D in octave 4; 11 + 13 = 24 is C in
    // octave 4.
    const Case cases[] = {
        {kB, 3, 0x1C, {0x157, 0x287}, {4, 4}},
        {kB, 2, 0xFD, {0x181, 0x157}, {4, 4}},
        {kA, 1, 0xF3, {0x157, 0x157}, {3, 2}},
        {kC, 7, 0xCF, {0x157, 0x198}, {8, 8}},
    };
    for (const Case& c : cases) {
        PlayerRig f;
        f.song.orderTable[0][0] = 1;
        f.song.trackCells[1][0] = note(c.note, c.octave, 0, c.parameter);
        f.tick();
        EXPECT_EQ(f.player.channels[0].arpFnum, c.fnums) << c.note << " " << c.parameter;
        EXPECT_EQ(f.player.channels[0].arpOctave, c.octaves) << c.note << " " << c.parameter;
    }
}

TEST_F(PlayerEffects, PortamentoMovesOncePerRowAndLastsUntilTheNextNote) {
    song.orderTable[0][0] = 1;
    song.orderTable[0][1] = 2;
    // Speed 2 makes each row last two ticks, so a slide applied per tick instead of per row would
    // show in the second tick of a row.
    song.trackCells[2][0] = effectOnly(0x0F02);
    song.trackCells[1][0] = note(kC, 4, 0, 0x0110);
    song.trackCells[1][1] = effectOnly(0x0110);
    song.trackCells[1][3] = effectOnly(0x0047); // arpeggio on top of the held offset
    // The new note drops the held offset of 32 before its own slide applies, so the result is
    // 0x181 - 5 and not 0x181 + 27.
    song.trackCells[1][4] = note(kD, 4, 0, 0x0205);
    song.trackCells[1][5] = note(kD, 4);

    EXPECT_EQ(tick(), join({keyOffWrites(0), noteOnWrites(0, 0x157, 4), noteOnWrites(0, 0x167, 4)}));
    EXPECT_EQ(tick(), noteOnWrites(0, 0x167, 4));
    EXPECT_EQ(tick(), noteOnWrites(0, 0x177, 4)); // row 1
    EXPECT_EQ(tick(), noteOnWrites(0, 0x177, 4));
    EXPECT_EQ(tick(), noteOnWrites(0, 0x177, 4)); // row 2: no effect, the offset stays
    EXPECT_EQ(tick(), noteOnWrites(0, 0x177, 4));
    EXPECT_EQ(tick(), noteOnWrites(0, 0x157 + 32, 4)); // row 3, arpCounter 6: phase 0
    EXPECT_EQ(tick(), noteOnWrites(0, 0x1B0 + 32, 4)); // phase 1
    EXPECT_EQ(tick(),
              join({keyOffWrites(0), noteOnWrites(0, 0x181, 4), noteOnWrites(0, 0x181 - 5, 4)})); // row 4
    EXPECT_EQ(tick(), noteOnWrites(0, 0x181 - 5, 4));
    EXPECT_EQ(tick(), join({keyOffWrites(0), noteOnWrites(0, 0x181, 4)})); // row 5: a note ends it
    EXPECT_TRUE(tick().empty());
}

TEST_F(PlayerGuards, BadTrackNumbersRestAndAnEmptySongPlaysOnePosition) {
    for (int16_t length : {int16_t{0}, int16_t{-3}}) {
        PlayerRig f;
        f.song.songLength = length;
        f.speedOneEverywhere();
        f.song.orderTable[0][0] = 40;
        f.song.orderTable[0][1] = -1;
        // Track 0 is made audible so that a bad track number replaced by track 0 would load
        // instrument 2. Channel 2, which really plays track 0, confirms that the notes work.
        f.song.trackCells[0].fill(note(kC, 4, 2));
        const auto rows = f.rowsPlayed(130);
        EXPECT_EQ(rows[64], (RowAddress{0, 0})) << length;
        EXPECT_EQ(rows[129], (RowAddress{0, 1})) << length;
        EXPECT_EQ(f.player.channels[0].instrument, 0) << "track 40 plays as empty";
        EXPECT_EQ(f.player.channels[1].instrument, 0) << "track -1 plays as empty";
        EXPECT_EQ(f.player.channels[2].instrument, 2);
    }
}

// The built-in song: the speed from its first row, then positions 0 to 23 once and 8 to 23 over
// and over through the jump on the last row of track 11.
TEST(PlayerBuiltInSong, Timeline) {
    DataStream stream;
    StartTables tables;
    readStartTables(stream, tables);
    Song song;
    loadSong(stream, song);
    NullHost host;
    Machine machine(host);
    PlayerTick player(machine, song, tables.operatorSlotTable, tables.fNumberTable);

    std::vector<int> rowTicks;
    std::vector<int> positionStarts;
    // At speed 3 a position takes 192 ticks. The run covers 24 positions, two repeats of 16, and
    // one more tick that starts position 8 again.
    for (int t = 1; t <= 3 * 64 * (24 + 16 * 2) + 1; ++t) {
        const bool row = player.state.tickCount == static_cast<float>(player.state.speed);
        if (row) {
            rowTicks.push_back(t);
            // Entering row 0 marks the start of a position, recorded before the tick moves the
            // state on.
            if (player.state.row == 0) positionStarts.push_back(player.state.orderPos);
        }
        player.onTick();
    }
    EXPECT_EQ(rowTicks[0], 1);
    EXPECT_EQ(rowTicks[1], 4);
    EXPECT_EQ(rowTicks[2], 7);
    std::vector<int> expected;
    for (int p = 0; p < 24; ++p) expected.push_back(p);
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 8; p < 24; ++p) expected.push_back(p);
    expected.push_back(8);
    EXPECT_EQ(positionStarts, expected);
}

} // namespace
} // namespace gm
