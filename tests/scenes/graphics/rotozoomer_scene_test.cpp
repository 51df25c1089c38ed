/*
 * Checks the rotozoomer at two levels: single frames, whose every window pixel is compared with a
 * plain per-pixel version of the mapping, and whole scene runs with a scripted space key. To learn
 * which texel a pixel shows, the frame tests replace the texture with ones whose values are their
 * own column or row numbers and read the screen back. Drawing a frame also advances the angles and
 * the wave phase, so tests that need the state a frame was drawn from copy it first.
 */
#include "scenes/graphics/rotozoomer_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/scenes/graphics/scene_test_support.h"

namespace gm {
namespace {

using testing::loadedTables;
using testing::SpaceScriptHost;

struct Texel {
    int tx = 0;
    int ty = 0;
    friend bool operator==(const Texel&, const Texel&) = default;
};

// The mapping exactly as written for one pixel: double products and sums in formula order,
// roundToInt, the sway from the unmasked ty, the two's-complement masks.
struct LiteralSample {
    // Kept apart from the masked texel because a test selects pixels by their unmasked row and
    // adds a sway of its own to the unmasked column.
    int16_t rawTx = 0; // before the sway
    int16_t rawTy = 0;
    Texel texel;
};

// Serves as the reference for the drawing code. At the pivot u and v are 0, which leaves raw
// coordinates (160, 100) whatever the angles are.
LiteralSample literalSample(const StartTables& tables, const RotozoomerState& state, int column, int row) {
    const int u = kRotoPivotColumn - column;
    const int v = kRotoPivotRow - row;
    const float c = tables.cosTable[static_cast<size_t>(state.cosAngle)];
    const float s = tables.sinTable[static_cast<size_t>(state.sinAngle)];
    LiteralSample out;
    // The table values are floats, but each product is taken in double because u and v are
    // converted first. Computing in float could round a borderline pixel to a neighbouring texel.
    out.rawTx = roundToInt(static_cast<double>(u) * c - static_cast<double>(v) * s + 160.0);
    out.rawTy = roundToInt(static_cast<double>(v) * c + 100.0 + static_cast<double>(u) * s);
    const int16_t swayIndex = static_cast<int16_t>(state.wavePhase + out.rawTy);
    // Masking with 255 turns a negative index into its low byte, so -3 picks entry 253. The row is
    // used here before it is cut to 5 bits, since the wave has 256 entries and the texture only 32
    // rows.
    const int16_t tx = static_cast<int16_t>(out.rawTx + state.rotoWave[static_cast<size_t>(swayIndex & 255)]);
    out.texel = {tx & 31, out.rawTy & 31};
    return out;
}

// Draws frames directly, without running the scene, so the constructor does what the frame needs
// beforehand: graphics mode, the wave table, and the sine angle set ahead of the cosine angle.
class RotozoomerFrame : public ::testing::Test {
  protected:
    RotozoomerFrame() : machine(host), tables(loadedTables()) {
        machine.setGraphicsMode();
        columnsTexture = tables;
        rowsTexture = tables;
        for (int ty = 0; ty < 32; ++ty)
            for (int tx = 0; tx < 32; ++tx) {
                // Each texel holds its own column here and its own row in the other texture, so a
                // pixel's colour is the coordinate itself. Values stay below 32.
                columnsTexture.textureMap[static_cast<size_t>(ty)][static_cast<size_t>(tx)] =
                    static_cast<int16_t>(tx);
                rowsTexture.textureMap[static_cast<size_t>(ty)][static_cast<size_t>(tx)] =
                    static_cast<int16_t>(ty);
            }
        fillRotoWave(state.rotoWave);
        state.sinAngle = kRotoSinLead;
    }

    // Draws the frame of `state` twice, once with texels that name their column and once with
    // texels that name their row, and reads back which texel every window pixel shows. The state
    // then moves on by one frame, as drawRotozoomFrame moves it.
    std::vector<Texel> drawAndReadTexels() {
        // The first drawing advances only this copy, so both drawings start from the same angles
        // and phase and their results can be paired pixel by pixel.
        RotozoomerState copy = state;
        drawRotozoomFrame(machine, columnsTexture, copy);
        std::vector<Texel> shown;
        for (int row = kRotoTopRow; row <= kRotoBottomRow; ++row)
            for (int column = kRotoLeftColumn; column <= kRotoRightColumn; ++column)
                shown.push_back({pixel(column, row), 0});
        drawRotozoomFrame(machine, rowsTexture, state);
        // This loop has to visit the pixels in the same order as the one above, as the index alone
        // ties a row to its column.
        size_t i = 0;
        for (int row = kRotoTopRow; row <= kRotoBottomRow; ++row)
            for (int column = kRotoLeftColumn; column <= kRotoRightColumn; ++column)
                shown[i++].ty = pixel(column, row);
        return shown;
    }

    static Texel at(const std::vector<Texel>& shown, int column, int row) {
        // The list holds window pixels only, row after row, so screen coordinates are first made
        // relative to the window's top left corner.
        return shown[static_cast<size_t>((row - kRotoTopRow) * kRotoWidth + column - kRotoLeftColumn)];
    }

    int pixel(int column, int row) {
        return machine.frameBuffer()[static_cast<size_t>(row * kGraphicsWidth + column)];
    }

    // Declared before the machine, which is constructed from it; members are initialised in this
    // order.
    NullHost host;
    Machine machine;
    StartTables tables;
    StartTables columnsTexture;
    StartTables rowsTexture;
    RotozoomerState state;
};

TEST(RotoWave, FollowsTheCosineScaledTo30) {
    std::array<int16_t, 256> wave{};
    fillRotoWave(wave);
    const struct {
        int index;
        // The wave makes one turn in 256 entries: peak at 0, zero at the quarter turns 64 and 192,
        // lowest at 128.
        int value;
    } cases[] = {{0, 30}, {9, 30}, {29, 23}, {64, 0}, {128, -30}, {192, 0}, {224, 21}, {253, 30}};
    for (const auto& c : cases) EXPECT_EQ(wave[static_cast<size_t>(c.index)], c.value) << "entry " << c.index;
}

TEST_F(RotozoomerFrame, FirstFrameCornersAndCentreShowTheirTexels) {
    // The pivot's row is 100 and the phase starts at 0, so its sway is entry 100.
    const int centreSway = state.rotoWave[100];
    const struct {
        int column, row;
        Texel texel;
    } cases[] = {
        {40, 30, {21, 9}},    // u 160, v 100: tx 279 + 30, ty 265
        {279, 169, {24, 29}}, // u -79, v -39: tx 97 + 23, ty 29
        {kRotoPivotColumn, kRotoPivotRow, {(160 + centreSway) & 31, 100 & 31}}, // u = v = 0
    };
    const std::vector<Texel> shown = drawAndReadTexels();
    for (const auto& c : cases)
        EXPECT_EQ(at(shown, c.column, c.row), c.texel) << "pixel (" << c.column << ", " << c.row << ")";
}

TEST_F(RotozoomerFrame, CentreAlwaysSamplesTheTurnCentrePlusSway) {
    for (int frame = 1; frame <= kRotoFrameLimit; ++frame) {
        // Saved before drawing, because the drawing moves the phase on to the next frame.
        const int16_t phase = state.wavePhase;
        const std::vector<Texel> shown = drawAndReadTexels();
        const Texel expected{(160 + state.rotoWave[static_cast<size_t>((phase + 100) & 255)]) & 31, 100 & 31};
        ASSERT_EQ(at(shown, kRotoPivotColumn, kRotoPivotRow), expected) << "frame " << frame;
    }
}

TEST_F(RotozoomerFrame, NegativeSwayIndexUsesItsLowByte) {
    // A marked entry 253 and a flat wave elsewhere show which entry a pixel's sway came from.
    state.rotoWave.fill(0);
    state.rotoWave[253] = 7;

    // The centre's ty is always 100: a phase of -103 makes its sway index -3.
    state.wavePhase = -103;
    std::vector<Texel> shown = drawAndReadTexels();
    // 167 & 31 is 7. As the other entries are 0, using the wrong one would show column 0.
    EXPECT_EQ(at(shown, kRotoPivotColumn, kRotoPivotRow), (Texel{(160 + 7) & 31, 100 & 31}));

    // The state of frame 65 (cosine at a half turn) maps some window pixels to ty = -3; with phase
    // 0 they sway by entry 253 and show texture row 29.
    state.wavePhase = 0;
    state.cosAngle = 128;
    state.sinAngle = 128 + kRotoSinLead;
    const RotozoomerState before = state;
    shown = drawAndReadTexels();
    int found = 0;
    for (int row = kRotoTopRow; row <= kRotoBottomRow; ++row)
        for (int column = kRotoLeftColumn; column <= kRotoRightColumn; ++column) {
            const LiteralSample sample = literalSample(tables, before, column, row);
            // The reference only finds the pixels that matter; the expected texel is written out
            // by hand, with -3 & 31 = 29 as its row.
            if (sample.rawTy != -3) continue;
            ++found;
            EXPECT_EQ(at(shown, column, row), (Texel{(sample.rawTx + 7) & 31, 29}))
                << "pixel (" << column << ", " << row << ")";
        }
    // Guards against passing without having checked a single pixel.
    EXPECT_GT(found, 0);
}

// The scene only ever meets 128 pairs of angles (both step by 2 from 0 and 17); the wave phase
// only picks a table entry. So 128 frames cover every double computation the scene can make.
TEST_F(RotozoomerFrame, EveryPixelMatchesThePerPixelFormulaForAllAnglePairs) {
    // After 128 steps of 2 both angles have gone once round their 256 positions and are back where
    // they began.
    for (int frame = 1; frame <= 128; ++frame) {
        const RotozoomerState before = state;
        const std::vector<Texel> shown = drawAndReadTexels();
        int mismatches = 0;
        for (int row = kRotoTopRow; row <= kRotoBottomRow; ++row)
            for (int column = kRotoLeftColumn; column <= kRotoRightColumn; ++column)
                if (at(shown, column, row) != literalSample(tables, before, column, row).texel) ++mismatches;
        // Counting first and asserting once per frame gives one message with the angles instead of
        // one for each wrong pixel, and stops at the first bad frame.
        ASSERT_EQ(mismatches, 0) << "frame " << frame << ", cosAngle " << before.cosAngle << ", sinAngle "
                                 << before.sinAngle;
    }
}

TEST_F(RotozoomerFrame, WritesOnlyTheWindowAndAdvancesTheState) {
    const auto frame = machine.frameBuffer();
    // The frame buffer comes back as a view, so this fills the screen itself. A border pixel that
    // is drawn over with another value then stands out.
    std::fill(frame.begin(), frame.end(), uint8_t{0xEE});
    // Chosen so that both angles wrap: 254 + 2 gives 0 and 255 + 2 gives 1. The phase goes up by
    // 5.
    state.cosAngle = 254;
    state.sinAngle = 255;
    state.wavePhase = 40;
    drawRotozoomFrame(machine, tables, state);
    int borderChanged = 0;
    for (int row = 0; row < kGraphicsHeight; ++row)
        for (int column = 0; column < kGraphicsWidth; ++column) {
            const bool inWindow = row >= kRotoTopRow && row <= kRotoBottomRow && column >= kRotoLeftColumn &&
                                  column <= kRotoRightColumn;
            if (!inWindow && pixel(column, row) != 0xEE) ++borderChanged;
        }
    EXPECT_EQ(borderChanged, 0);
    EXPECT_EQ(state.cosAngle, 0);
    EXPECT_EQ(state.sinAngle, 1);
    EXPECT_EQ(state.wavePhase, 45);
}

TEST(LoadPalette, WritesTheGivenEntriesThroughTheDac) {
    NullHost host;
    Machine machine(host);
    machine.setGraphicsMode();
    const auto before = machine.board().vga().dac;
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 60, 61, 62};
    loadPalette(machine, bytes, 250, 3);
    auto expected = before;
    // Three bytes per entry put entry 250 at byte 750. Comparing the complete DAC also shows that
    // neighbouring entries keep their values.
    std::copy_n(bytes, 9, expected.begin() + 3 * 250);
    EXPECT_EQ(machine.board().vga().dac, expected);
}

// Runs the complete scene, which sets the mode, palette, wave table and sine angle itself, so
// nothing is prepared here. The host presses and releases space at the edges a test chooses.
class RotozoomerRun : public ::testing::Test {
  protected:
    RotozoomerRun() : machine(host), tables(loadedTables()) {}

    bool borderIsBlack() {
        const auto frame = machine.frameBuffer();
        for (int row = 0; row < kGraphicsHeight; ++row)
            for (int column = 0; column < kGraphicsWidth; ++column) {
                const bool inWindow = row >= kRotoTopRow && row <= kRotoBottomRow &&
                                      column >= kRotoLeftColumn && column <= kRotoRightColumn;
                if (!inWindow && frame[static_cast<size_t>(row * kGraphicsWidth + column)] != 0) return false;
            }
        return true;
    }

    SpaceScriptHost host;
    Machine machine;
    StartTables tables;
    RotozoomerState state;
};

TEST_F(RotozoomerRun, RunsSixHundredFramesInTheTexturePalette) {
    rotozoomerScene(machine, tables, state);
    EXPECT_EQ(machine.counters().retraceWaits, kRotoFrameLimit);
    EXPECT_EQ(machine.counters().modeSets, 1);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Graphics320x200);
    EXPECT_EQ(machine.board().vga().dac, tables.texturePalette);
    // 600 frames of 2 make 1200, and 1200 & 255 = 176. The sine angle stays 17 ahead at 193. The
    // phase is not wrapped: 600 x 5 = 3000.
    EXPECT_EQ(state.cosAngle, 176);
    EXPECT_EQ(state.sinAngle, 193);
    EXPECT_EQ(state.wavePhase, 3000);
    EXPECT_EQ(state.rotoWave[29], 23);
    EXPECT_TRUE(borderIsBlack());
}

TEST_F(RotozoomerRun, SpaceHeldOnEntrySetsUpButDrawsNothing) {
    state.cosAngle = 40; // run-long values survive the entry
    state.wavePhase = 77;
    state.sinAngle = 3;
    machine.board().keyEvent(kScanSpace);
    // Space is already down when the scene starts, so the release has to be scripted. The scene is
    // expected to return only after it, hence at least 5 edges.
    host.releaseAtEdge = 5;
    rotozoomerScene(machine, tables, state);
    EXPECT_EQ(machine.counters().retraceWaits, 0);
    EXPECT_GE(host.edges(), 5);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Graphics320x200);
    EXPECT_EQ(machine.board().vga().dac, tables.texturePalette);
    EXPECT_EQ(state.rotoWave[9], 30);
    // Unlike the cosine angle and the phase, the sine angle is set anew on entry, so the 3 from
    // above is gone.
    EXPECT_EQ(state.sinAngle, kRotoSinLead);
    EXPECT_EQ(state.cosAngle, 40);
    EXPECT_EQ(state.wavePhase, 77);
    const auto frame = machine.frameBuffer();
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t p) { return p == 0; }));
}

TEST_F(RotozoomerRun, SpacePressedMidSceneStopsBeforeTheNextFrameAndWaitsForRelease) {
    state.cosAngle = 10;
    state.wavePhase = 100;
    host.pressAtEdge = 100;
    host.releaseAtEdge = 130;
    rotozoomerScene(machine, tables, state);
    // Each wait passes one edge: the press arrives in the 100th wait, that frame is still drawn
    // and the next top-of-loop test ends the loop.
    const int64_t frames = machine.counters().retraceWaits;
    EXPECT_EQ(frames, 100);
    EXPECT_GE(host.edges(), 130);
    // With 100 frames this is 10 + 200 = 210; the sine angle becomes 17 + 200 = 217 and the phase
    // 100 + 500 = 600.
    EXPECT_EQ(state.cosAngle, (10 + 2 * frames) & 255);
    EXPECT_EQ(state.sinAngle, (kRotoSinLead + 2 * frames) & 255);
    EXPECT_EQ(state.wavePhase, 100 + 5 * frames);
    EXPECT_TRUE(borderIsBlack());
}

} // namespace
} // namespace gm
