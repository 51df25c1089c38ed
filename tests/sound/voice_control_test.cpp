/*
 * Checks the register writes that voice control sends to the FM chip for instruments, notes and
 * volumes. Each fixture test plugs a recording chip into a machine, calls one operation and
 * compares the complete list of writes, so an extra, missing or reordered write fails. Loops over
 * cases clear the recording before each call, because it otherwise accumulates. The level formula
 * behind the volume writes is also tested alone, without a machine.
 */
#include <gtest/gtest.h>

#include "sound/voice_control.h"
#include "tests/support/recording_fm_chip.h"

namespace gm {
namespace {

using testing::RecordingFmChip;
using testing::RegisterWrite;
using Writes = std::vector<RegisterWrite>;

// Offset of each channel's first operator; the second sits three higher. Channel 4 has 9, so its
// pair of level registers is 0x49 and 0x4C.
constexpr OperatorSlotTable kSlots{0, 1, 2, 8, 9, 10, 16, 17, 18};

struct VoiceFixture : ::testing::Test {
    // Some tests compare the writes without clearing them first, so setting up the machine must
    // leave none recorded.
    VoiceFixture() { machine.board().plugFmChip(&chip); }
    NullHost host;
    // Declared after `host`, because members are built in declaration order and the machine is
    // given a reference to it.
    Machine machine{host};
    RecordingFmChip chip;
};

using LoadInstrument = VoiceFixture;
using NoteOn = VoiceFixture;
using SetVolume = VoiceFixture;

TEST_F(LoadInstrument, ChannelFourWritesElevenRegistersInOrder) {
    loadInstrument(machine, kSlots, 4, Instrument{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    EXPECT_EQ(chip.writes, (Writes{{0x29, 10},
                                   {0x2C, 11},
                                   {0x49, 12},
                                   {0x4C, 13},
                                   {0x69, 14},
                                   {0x6C, 15},
                                   {0x89, 16},
                                   {0x8C, 17},
                                   {0xE9, 18},
                                   {0xEC, 19},
                                   {0xC4, 20}}));
}

TEST_F(NoteOn, WritesFNumberLowThenKeyOnBlockAndHighBitsUnmasked) {
    struct Case {
        int16_t channel, fnum, octave;
        RegisterWrite low, high;
    };
    const Case cases[] = {
        {0, 0x157, 4, {0xA0, 0x57}, {0xB0, 0x31}}, {8, 0x287, 7, {0xA8, 0x87}, {0xB8, 0x3E}},
        {2, 0x157, 8, {0xA2, 0x57}, {0xB2, 0x21}}, // octave 8 lands on the key-on bit
        {1, -1, 0, {0xA1, 0xFF}, {0xB1, 0x20}},    // -1 \ 256 is 0
        {3, -300, 2, {0xA3, 0xD4}, {0xB3, 0xFF}},  // -300 \ 256 is -1: every bit set
    };
    for (const Case& c : cases) {
        chip.writes.clear();
        noteOn(machine, c.channel, c.fnum, c.octave);
        EXPECT_EQ(chip.writes, (Writes{c.low, c.high})) << c.channel << " " << c.fnum;
    }
    for (int16_t ch = 0; ch < 9; ++ch) {
        chip.writes.clear();
        // The high part of 0x44C is 4, which overlaps a bit of octave 3 (0x0C), so the OR gives
        // 0x2C where a sum would give 0x30.
        noteOn(machine, ch, 0x44C, 3);
        EXPECT_EQ(chip.writes,
                  (Writes{{static_cast<uint8_t>(0xA0 + ch), 0x4C}, {static_cast<uint8_t>(0xB0 + ch), 0x2C}}));
    }
}

TEST_F(NoteOn, KeyOffClearsTheKeyOnRegisterOnly) {
    keyOff(machine, 8);
    keyOff(machine, 0);
    // The whole register becomes zero, octave and high frequency bits included, while the low
    // frequency byte stays untouched.
    EXPECT_EQ(chip.writes, (Writes{{0xB8, 0}, {0xB0, 0}}));
}

TEST_F(SetVolume, ClampsScalesBothOperatorsAndRecords) {
    Song song;
    song.instrumentTable[5][2] = 16;
    song.instrumentTable[5][3] = 0;
    struct Case {
        int16_t volume;
        uint8_t modulator, carrier;
        int16_t recorded;
    };
    const Case cases[] = {
        {100, 16, 0, 64}, {64, 16, 0, 64}, {32, 40, 32, 32}, {60, 19, 4, 60},
        {2, 63, 62, 2},   {0, 63, 62, 2},  {-7, 63, 62, 2},
    };
    for (const Case& c : cases) {
        ChannelStates channels{};
        channels[3].instrument = 5;
        chip.writes.clear();
        setVolume(machine, kSlots, song, channels, 3, c.volume);
        EXPECT_EQ(chip.writes, (Writes{{0x48, c.modulator}, {0x4B, c.carrier}})) << c.volume;
        EXPECT_EQ(channels[3].volume, c.recorded) << c.volume;
    }
}

TEST_F(SetVolume, WithoutAnInstrumentUsesRowZero) {
    Song song;
    song.instrumentTable[0][2] = 32;
    song.instrumentTable[0][3] = 8;
    ChannelStates channels{};
    // Row 0 holds levels 32 and 8, which at half volume give 64 - 16 = 48 and 64 - 28 = 36.
    setVolume(machine, kSlots, song, channels, 6, 32);
    EXPECT_EQ(chip.writes, (Writes{{0x50, 48}, {0x53, 36}}));
}

// Level bytes of 0 to 32 scale as 64 - ((64 - L) * v) \ 64. Above that the attenuation is capped
// at 63 and the key-scale bits (64 and up) are kept rather than disturbed.
TEST(ScaledLevel, ByLevelByteAndVolume) {
    struct Case {
        int16_t level, volume, expected;
    };
    const Case cases[] = {
        {16, 32, 40},          {16, 60, 19},     {16, 2, 63},          {0, 60, 4},     {0, 2, 62},
        {32, 2, 63},           {18, 64, 18},     {33, 2, 63},          {63, 10, 63},   {63, 64, 63},
        {0x50, 32, 0x40 | 40}, {0xC0, 64, 0xC0}, {0xC0, 2, 0xC0 | 62}, {255, 64, 255}, {255, 2, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledLevel(c.level, c.volume), c.expected) << c.level << " at " << c.volume;
}

} // namespace
} // namespace gm
