/*
 * Checks the one-line label of a channel, built by channelLabel from the channel's state: first
 * its text, then the colours of single characters. The text and the colours share one index, so a
 * colour is looked up by the character's place in the line.
 */
#include "host/music_view/channel_label.h"

#include <gtest/gtest.h>

#include "host/music_view/pattern_text.h"

namespace gm {
namespace {

TEST(ChannelLabel, SaysWhatTheChannelPlays) {
    struct Case {
        int channel;
        ChannelState state;
        int maxChars;
        const char* text;
    };
    const ChannelState bass{
        .instrument = 1, .volume = 64, .note = 0, .octave = 2, .baseFnum = 0x157, .effect = 0x0F03};
    const ChannelState chord{
        .instrument = 3, .volume = 40, .note = 3, .octave = 4, .baseFnum = 0x198, .effect = 0x0037};
    const ChannelState drop{
        .instrument = 3, .volume = 64, .note = 6, .octave = 1, .baseFnum = 0x1E5, .effect = 0x0210};
    const ChannelState hushed{
        .instrument = 4, .volume = 2, .note = 9, .octave = 3, .baseFnum = 0x241, .effect = 0x0C00};
    // Channels count from 0 but are shown from 1, and notes are semitones above C, so note 3 in
    // octave 4 reads D#4. The text is cut at maxChars even inside a field: 16 characters just hold
    // the effect's digits without its name, and 10 end after the V of the volume.
    const Case cases[] = {
        {0, ChannelState{}, 40, "1 --- I. V-- ..."},
        {0, bass, 40, "1 C-2 I1 V64 F03 SPEED"},
        {0, bass, 16, "1 C-2 I1 V64 F03"},
        {0, bass, 10, "1 C-2 I1 V"},
        {2, chord, 40, "3 D#4 I3 V40 037 ARPEGGIO"},
        {4, drop, 40, "5 F#1 I3 V64 210 PORTA DOWN"},
        {8, hushed, 40, "9 A-3 I4 V02 C00 VOLUME"},
        {5,
         {.instrument = 2, .volume = 64, .note = 11, .octave = 5, .baseFnum = 0x287, .effect = 0},
         40,
         "6 B-5 I2 V64 ..."},
    };
    for (const Case& c : cases) EXPECT_EQ(channelLabel(c.channel, c.state, c.maxChars).text(), c.text);
}

TEST(ChannelLabel, TheNumberInTheChannelsColourAndAHushedNoteDimmed) {
    const ChannelState hushed{
        .instrument = 4, .volume = 2, .note = 9, .octave = 3, .baseFnum = 0x241, .effect = 0x0C00};
    const TextRun label = channelLabel(3, hushed, 40);
    EXPECT_EQ(label.colors[0], channelColor(3));
    EXPECT_EQ(label.colors[2], kDimColor) << "the note of a hushed channel";
    // Only the volume differs from the hushed state, so the change from dim to white can come from
    // nothing else.
    ChannelState playing = hushed;
    playing.volume = 50;
    EXPECT_EQ(channelLabel(3, playing, 40).colors[2], kVgaWhite);
}

} // namespace
} // namespace gm
