// The built-in song's musical rules: its notes keep to the key and the chord of each half bar,
// no two channels sound a semitone apart on a beat, and the cells the arrangement rests on hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "data/data_stream.h"
#include "sound/song.h"

namespace gm {
namespace {

constexpr int kRowsPerHalfBar = 16;
constexpr int kRowsPerBeat = 8;
constexpr int kLoopStart = 8;

// Pitch classes as bit sets, bit 0 = C.
using PitchSet = uint16_t;
constexpr PitchSet pitches(std::initializer_list<int> notes) {
    PitchSet s = 0;
    for (int n : notes) s = static_cast<PitchSet>(s | (1u << (n % 12)));
    return s;
}

enum : int { C = 0, D = 2, Eb = 3, F = 5, G = 7, Ab = 8, Bb = 10 };
constexpr PitchSet kKey = pitches({C, D, Eb, F, G, Ab, Bb}); // C minor
// The chord of each half bar, the same in every track: Cm, Ab, Eb, Bb.
constexpr std::array<PitchSet, 4> kChords = {pitches({C, Eb, G}), pitches({Ab, C, Eb}), pitches({Eb, G, Bb}),
                                             pitches({Bb, D, F})};

constexpr int effectType(const Cell& c) { return (c.effect >> 8) & 15; }
constexpr int effectParameter(const Cell& c) { return c.effect & 255; }
constexpr bool isArpeggio(const Cell& c) { return effectType(c) == 0 && effectParameter(c) != 0; }

// The notes a cell starts or arpeggiates, relative to the channel's current note.
PitchSet arpeggioPitches(int note, const Cell& c) {
    return pitches({note, note + (effectParameter(c) >> 4), note + (effectParameter(c) & 15)});
}

std::string pitchName(int pc) {
    static constexpr std::array<const char*, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
    return names[static_cast<size_t>(pc)];
}

class BuiltInSong : public ::testing::Test {
  protected:
    void SetUp() override {
        DataStream stream(std::span<const int16_t>(sections::kStream).subspan(sections::kSongAt));
        loadSong(stream, song);
    }
    const Cell& cell(int track, int row) const {
        return song.trackCells[static_cast<size_t>(track)][static_cast<size_t>(row)];
    }
    Song song;
};

TEST_F(BuiltInSong, EveryNoteIsInTheKeyOrInTheChordOfItsHalfBar) {
    for (int track = 1; track < sections::kSongTracks; ++track) {
        int note = -1;
        for (int row = 0; row < kTrackRows; ++row) {
            const Cell& c = cell(track, row);
            if (c.note < kNoteNone) note = c.note;
            if (note < 0) continue;
            PitchSet heard = c.note < kNoteNone ? pitches({c.note}) : PitchSet{0};
            if (isArpeggio(c)) heard |= arpeggioPitches(note, c);
            const PitchSet allowed = kKey | kChords[static_cast<size_t>(row / kRowsPerHalfBar)];
            EXPECT_EQ(heard & ~allowed, 0) << "track " << track << " row " << row;
        }
    }
}

// What each channel sounds while the song plays: the pitch classes of its last note and of the
// arpeggio around it, nothing once its volume has dropped to the floor (C00 to C02, or a
// channel that plays the silent track 0). Notes sound until the channel's next note.
struct ChannelSound {
    int note = -1;
    int volume = 0;
    PitchSet heard = 0;
};

struct BeatClash {
    int position, row, channelA, channelB, pitchA, pitchB;
};

// Plays positions 0 to 23, then the loop from position 8 to 23 once more, and reports every
// pair of channels a semitone apart on a beat. Also reports notes that start on a silenced
// channel (a note without an instrument after the channel's volume went to the floor).
struct Walk {
    std::vector<BeatClash> clashes;
    std::vector<std::string> silentNotes;
    int longestRowsWithoutANote = 0; // on any audible channel, in play order
};

Walk walkTheSong(const Song& song) {
    Walk walk;
    std::array<ChannelSound, kSongChannels> channels{};
    std::vector<int> positions;
    for (int p = 0; p < song.songLength; ++p) positions.push_back(p);
    for (int p = kLoopStart; p < song.songLength; ++p) positions.push_back(p);
    int rowsWithoutANote = 0;
    for (int position : positions) {
        for (int row = 0; row < kTrackRows; ++row) {
            ++rowsWithoutANote;
            for (int ch = 0; ch < kSongChannels; ++ch) {
                const int track = song.orderTable[static_cast<size_t>(position)][static_cast<size_t>(ch)];
                const Cell& c = song.trackCells[static_cast<size_t>(track)][static_cast<size_t>(row)];
                ChannelSound& s = channels[static_cast<size_t>(ch)];
                const bool setsVolume = effectType(c) == 0xC;
                if (setsVolume)
                    s.volume = std::max(2, std::min(64, effectParameter(c)));
                else if (c.instrument != 0 && c.note < kNoteNone)
                    s.volume = 64;
                if (c.note < kNoteNone) {
                    if (s.volume <= 2 && !setsVolume)
                        walk.silentNotes.push_back("position " + std::to_string(position) + " row " +
                                                   std::to_string(row) + " channel " + std::to_string(ch));
                    s.note = c.note;
                    s.heard = pitches({c.note});
                    if (s.volume > 2) rowsWithoutANote = 0;
                }
                if (isArpeggio(c) && s.note >= 0) s.heard |= arpeggioPitches(s.note, c);
            }
            walk.longestRowsWithoutANote = std::max(walk.longestRowsWithoutANote, rowsWithoutANote);
            if (row % kRowsPerBeat != 0) continue;
            for (int a = 0; a < kSongChannels; ++a)
                for (int b = a + 1; b < kSongChannels; ++b) {
                    const ChannelSound& sa = channels[static_cast<size_t>(a)];
                    const ChannelSound& sb = channels[static_cast<size_t>(b)];
                    if (sa.volume <= 2 || sb.volume <= 2) continue;
                    for (int pa = 0; pa < 12; ++pa)
                        for (int pb = 0; pb < 12; ++pb) {
                            const int apart = (pa - pb + 12) % 12;
                            if ((sa.heard >> pa & 1) && (sb.heard >> pb & 1) && (apart == 1 || apart == 11))
                                walk.clashes.push_back({position, row, a, b, pa, pb});
                        }
                }
        }
    }
    return walk;
}

TEST_F(BuiltInSong, NoTwoChannelsSoundASemitoneApartOnABeat) {
    const Walk walk = walkTheSong(song);
    for (const BeatClash& c : walk.clashes)
        ADD_FAILURE() << "position " << c.position << " row " << c.row << ": channel " << c.channelA << " "
                      << pitchName(c.pitchA) << " against channel " << c.channelB << " "
                      << pitchName(c.pitchB);
    EXPECT_TRUE(walk.clashes.empty());
}

TEST_F(BuiltInSong, NoNoteStartsOnASilencedChannel) {
    const Walk walk = walkTheSong(song);
    for (const std::string& where : walk.silentNotes) ADD_FAILURE() << "silent note at " << where;
}

// Every instrument fades out while its note is held, so a stretch without a new note is a
// silence: none may last a second (about 17 rows at speed 3).
TEST_F(BuiltInSong, NoSecondPassesWithoutANote) {
    constexpr int kRowsPerSecond = 17;
    EXPECT_LT(walkTheSong(song).longestRowsWithoutANote, kRowsPerSecond);
}

TEST_F(BuiltInSong, KickGroupRepeatsEveryBeat) {
    for (int group = 0; group < kTrackRows; group += kRowsPerBeat) {
        SCOPED_TRACE("row " + std::to_string(group));
        EXPECT_EQ(cell(4, group), (Cell{0, 1, 3, 0x250}));
        EXPECT_EQ(cell(4, group + 1), (Cell{kNoteNone, 0, 0, 0x250}));
        EXPECT_EQ(cell(4, group + 2), (Cell{kNoteNone, 0, 0, 0x250}));
        EXPECT_EQ(cell(4, group + 3), (Cell{kNoteNone, 0, 0, 0xC00}));
    }
}

TEST_F(BuiltInSong, ArrangementCellsHold) {
    EXPECT_EQ(cell(0, 0), (Cell{kNoteNone, 0, 0, 0xC00}));
    for (int row = 1; row < kTrackRows; ++row) EXPECT_EQ(cell(0, row), (Cell{kNoteNone, 0, 0, 0})) << row;
    EXPECT_EQ(cell(1, 0), (Cell{0, 2, 1, 0xF03}));
    EXPECT_EQ(cell(11, 50), (Cell{0, 2, 5, 0xC3C}));
    EXPECT_EQ(cell(11, 63), (Cell{kNoteNone, 0, 0, 0xB08}));
}

// Each track is music, not a stand-in: the melodic and rhythmic tracks start notes on most
// beats of their two bars.
TEST_F(BuiltInSong, EveryTrackPlays) {
    for (int track = 1; track < sections::kSongTracks; ++track) {
        int notes = 0;
        for (int row = 0; row < kTrackRows; ++row) notes += cell(track, row).note < kNoteNone;
        EXPECT_GE(notes, 8) << "track " << track;
    }
}

} // namespace
} // namespace gm
