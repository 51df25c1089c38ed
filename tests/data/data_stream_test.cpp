/*
 * Checks the built-in data stream and the start tables read from it. The stream has no section
 * marks, so the tests pin the position after a section as well as the values: a reader that takes
 * a wrong number of items shows up as a shift in what follows. Each test opens its own stream,
 * because reading moves the position.
 */
#include <gtest/gtest.h>

#include "data/data_stream.h"
#include "data/start_tables.h"
#include "sound/song.h"

namespace gm {
namespace {

// Leaves the stream at the first item of the song, which the first test relies on.
StartTables readAllTables(DataStream& stream) {
    StartTables t;
    readStartTables(stream, t);
    return t;
}

TEST(DataStream, SectionsEndWhereTheSongBegins) {
    DataStream stream;
    EXPECT_EQ(stream.size(), 5330u);
    readAllTables(stream);
    EXPECT_EQ(stream.position(), 2711u);
    Song song;
    loadSong(stream, song);
    EXPECT_EQ(stream.position(), 5330u);
    EXPECT_EQ(song.songLength, 24);
}

TEST(DataStream, TheStepAfterTheFNumbersComesBeforeTheTextureAndTakesNoItems) {
    DataStream stream;
    StartTables t;
    size_t positionThen = 0;
    int16_t lastFNumberThen = 0;
    // -1 is a value the callback must overwrite, so a callback that never ran cannot pass for an
    // unread texel of 0.
    int16_t firstTexelThen = -1;
    readStartTables(stream, t, [&] {
        positionThen = stream.position();
        lastFNumberThen = t.fNumberTable[11];
        firstTexelThen = t.textureMap[0][0];
    });
    // 21 items are the 9 operator slots and the 12 F-numbers.
    EXPECT_EQ(positionThen, 21u);
    EXPECT_EQ(lastFNumberThen, 647);
    EXPECT_EQ(firstTexelThen, 0) << "the texture is still unread";
    EXPECT_EQ(t.textureMap[0][0], 60);
    EXPECT_EQ(stream.position(), 2711u);
    EXPECT_FLOAT_EQ(t.sinTable[64], 1.0f) << "the trigonometric tables are filled too";
}

TEST(DataStream, ASectionReadOneItemShortShiftsTheSong) {
    DataStream stream;
    StartTables t;
    // Reads section by section instead of through readStartTables, so that an extra item can be
    // taken between two of them.
    readOperatorSlots(stream, t);
    readFNumbers(stream, t);
    readTexture(stream, t);
    stream.readItem(); // a reader that took one item too many
    readTexturePalette(stream, t);
    readObject(stream, t);
    EXPECT_NE(stream.position(), 2711u);
    EXPECT_NE(t.objectVertices[0], (Point3{133, 26, 62}));
}

TEST(StartTables, ValuesOfEverySection) {
    DataStream stream;
    const StartTables t = readAllTables(stream);
    EXPECT_EQ(t.operatorSlotTable, (std::array<int16_t, 9>{0, 1, 2, 8, 9, 10, 16, 17, 18}));
    EXPECT_EQ(t.fNumberTable[0], 343);
    EXPECT_EQ(t.fNumberTable[11], 647);
    EXPECT_EQ(t.objectVertexCount, 128);
    EXPECT_EQ(t.objectFaceCount, 128);
    EXPECT_EQ(t.objectVertices[0], (Point3{133, 26, 62}));
    EXPECT_EQ(t.objectVertices[127], (Point3{116, 19, 35}));
    EXPECT_EQ(t.objectFaces[0], (std::array<int16_t, 4>{127, 120, 0, 7}));
    EXPECT_EQ(t.objectFaces[1], (std::array<int16_t, 4>{126, 127, 7, 6}));
    EXPECT_EQ(t.objectFaces[8], (std::array<int16_t, 4>{119, 112, 120, 127}));
    EXPECT_EQ(t.objectFaces[127], (std::array<int16_t, 4>{0, 1, 9, 8}));
}

TEST(StartTables, TextureFrameAndLetters) {
    DataStream stream;
    const StartTables t = readAllTables(stream);
    for (size_t c = 0; c < 32; ++c) EXPECT_EQ(t.textureMap[0][c], 60);
    // The edge loops share out the corners: the top right belongs to the top row, the bottom left
    // to the left column.
    for (size_t r = 1; r <= 30; ++r) {
        EXPECT_EQ(t.textureMap[r][0], 60);
        EXPECT_EQ(t.textureMap[r][31], 56);
    }
    EXPECT_EQ(t.textureMap[31][0], 60);
    for (size_t c = 1; c < 32; ++c) EXPECT_EQ(t.textureMap[31][c], 56);
    int letterTexels = 0;
    for (size_t r = 1; r <= 30; ++r) {
        for (size_t c = 1; c <= 30; ++c) {
            const int16_t v = t.textureMap[r][c];
            // The letters' box is 12 rows by 27 columns. A 0 inside it is background, so only
            // texels other than 0 are checked for colour and counted.
            const bool inBox = r >= 11 && r <= 22 && c >= 3 && c <= 29;
            if (!inBox) {
                EXPECT_EQ(v, 0) << r << "," << c;
            }
            if (v != 0) {
                EXPECT_TRUE(v == 55 || v == 52 || v == 58);
                ++letterTexels;
            }
        }
    }
    EXPECT_GT(letterTexels, 100);
}

struct PaletteCase {
    int entry;
    int r, g, b;
};

TEST(StartTables, PaletteRuns) {
    DataStream stream;
    const StartTables t = readAllTables(stream);
    const PaletteCase cases[] = {
        {0, 0, 0, 0},     {6, 42, 21, 0},    {15, 63, 63, 63},  {16, 63, 63, 63},  {31, 3, 3, 3},
        {32, 63, 0, 0},   {56, 31, 31, 0},   {60, 15, 15, 0},   {128, 63, 0, 0},   {133, 42, 21, 21},
        {143, 0, 63, 63}, {176, 63, 0, 0},   {184, 63, 0, 63},  {185, 56, 0, 63},  {191, 8, 0, 63},
        {223, 63, 8, 0},  {224, 63, 47, 40}, {239, 16, 3, 0},   {240, 0, 31, 31},  {251, 63, 31, 31},
        {252, 0, 0, 0},   {253, 27, 27, 27}, {254, 42, 42, 42}, {255, 42, 42, 42},
    };
    for (const auto& c : cases) {
        // An entry takes three neighbouring values, so entry 133 starts at 399.
        const size_t at = static_cast<size_t>(3 * c.entry);
        EXPECT_EQ(t.texturePalette[at], c.r) << "entry " << c.entry;
        EXPECT_EQ(t.texturePalette[at + 1], c.g) << "entry " << c.entry;
        EXPECT_EQ(t.texturePalette[at + 2], c.b) << "entry " << c.entry;
    }
}

TEST(StartTables, TrigonometryWithTheShortPi) {
    DataStream stream;
    const StartTables t = readAllTables(stream);
    // 256 steps make a full turn, so index 128 is half a turn. A pi that is 2.535e-6 too small
    // leaves a sine of that size there, and half of it in the cosine at index 64.
    EXPECT_NEAR(t.sinTable[128], 2.535e-6, 0.001e-6);
    EXPECT_NEAR(t.cosTable[64], 1.268e-6, 0.001e-6);
    // Near the peak the same error counts only by its square, far below a float's precision, so
    // exact equality holds.
    EXPECT_EQ(t.sinTable[64], 1.0f);
    EXPECT_EQ(-t.cosTable[128], 1.0f);
    EXPECT_FLOAT_EQ(t.sinTable[1], 0.024541209f);
    EXPECT_FLOAT_EQ(t.cosTable[255], 0.99969870f);
}

} // namespace
} // namespace gm
