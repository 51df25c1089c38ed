#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "machine/machine.h"
#include "scenes/text/text_plasma_scene.h"
#include "scripted_host.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

using Page = std::array<uint8_t, kTextMemoryBytes>;

PlasmaState readyState() {
    PlasmaState state;
    fillPlasmaWave(state.plasmaWave);
    fillPlasmaCells(state.plasmaCells);
    return state;
}

// Frame f shows at (x, y) entry |W(2f + 2y) + W(f + y) + W(4f + x) + W(3f + 2x)| AND 63.
int plasmaEntry(const PlasmaState& state, int f, int x, int y) {
    auto w = [&](int i) { return int{state.plasmaWave[static_cast<size_t>(i & 255)]}; };
    return std::abs(w(2 * f + 2 * y) + w(f + y) + w(4 * f + x) + w(3 * f + 2 * x)) & 63;
}

// The whole page of frame f, on a page that starts as `base`.
Page plasmaPage(const PlasmaState& state, int f, Page base) {
    for (int y = 0; y < kTextRows; ++y)
        for (int x = 0; x < kTextColumns; ++x) {
            const TextCell cell = state.plasmaCells[static_cast<size_t>(plasmaEntry(state, f, x, y))];
            base[2 * static_cast<size_t>(80 * y + x)] = cell.character;
            base[2 * static_cast<size_t>(80 * y + x) + 1] = cell.attribute;
        }
    return base;
}

PlasmaPhases phasesAfter(int frames) {
    return {static_cast<int16_t>((2 * frames) & 255), static_cast<int16_t>(frames & 255),
            static_cast<int16_t>((4 * frames) & 255), static_cast<int16_t>((3 * frames) & 255)};
}

TEST(PlasmaTables, WaveIsFourPeriodsOfARoundedCosine) {
    PlasmaState state = readyState();
    const std::vector<int16_t> firstSixteen = {14, 14, 14, 14, 13, 13, 12, 11, 10, 9, 8, 7, 6, 4, 3, 1};
    EXPECT_EQ(std::vector<int16_t>(state.plasmaWave.begin(), state.plasmaWave.begin() + 16), firstSixteen);
    EXPECT_EQ(state.plasmaWave[16], 0);
    EXPECT_EQ(state.plasmaWave[32], -14);
    EXPECT_EQ(state.plasmaWave[48], 0);
    for (size_t i = 0; i < 192; ++i) ASSERT_EQ(state.plasmaWave[i + 64], state.plasmaWave[i]) << i;
}

TEST(PlasmaTables, CellsRunFromDarkToBrightFourShadesPerColour) {
    const PlasmaState state = readyState();
    const std::vector<std::pair<size_t, TextCell>> cases = {
        {0, {176, 0}},  {1, {177, 0}},   {2, {178, 0}},   {3, {219, 0}},
        {14, {178, 3}}, {55, {219, 13}}, {56, {176, 14}}, {63, {219, 15}},
    };
    for (const auto& [entry, cell] : cases) EXPECT_EQ(state.plasmaCells[entry], cell) << "entry " << entry;
}

class PlasmaFrame : public ::testing::Test {
  protected:
    PlasmaFrame() : machine(host) { machine.setTextMode80x50(); }
    NullHost host;
    Machine machine;
    PlasmaState state = readyState();
};

TEST_F(PlasmaFrame, CellsOfTheFirstFrames) {
    struct Case {
        int frame, x, y, entry;
    };
    for (const Case c : {Case{0, 0, 0, 56}, Case{0, 16, 0, 14}, Case{1, 0, 0, 55}}) {
        PlasmaState s = readyState();
        for (int f = 0; f <= c.frame; ++f) drawPlasmaFrame(machine, s);
        const size_t at = 2 * static_cast<size_t>(80 * c.y + c.x);
        EXPECT_EQ(machine.textCells()[at], state.plasmaCells[static_cast<size_t>(c.entry)].character);
        EXPECT_EQ(machine.textCells()[at + 1], state.plasmaCells[static_cast<size_t>(c.entry)].attribute);
    }
}

// Drawing frame after frame from zero phases gives the closed form at every cell, and the
// phases step by (2, 1, 4, 3) a frame, wrapping at 256.
TEST_F(PlasmaFrame, SuccessiveFramesFollowTheClosedForm) {
    int drawn = 0;
    for (int f : {0, 1, 2, 37, 255, 256, 600}) {
        while (drawn <= f) {
            drawPlasmaFrame(machine, state);
            ++drawn;
        }
        ASSERT_EQ(machine.board().vga().textMemory, plasmaPage(state, f, machine.board().vga().textMemory))
            << "frame " << f;
        EXPECT_EQ(state.phases, phasesAfter(f + 1));
    }
}

// The scene, run on its own machine: the key schedule is in retrace edges from power-on.
class PlasmaScene : public ::testing::Test {
  protected:
    PlasmaScene() : machine(host) {}
    ScriptedHost host;
    Machine machine;
    PlasmaState state;
};

TEST_F(PlasmaScene, WithoutAKeyShowsStillFrameCaptionPauseAnd600Frames) {
    host.keepTextAt(1);   // the still first frame
    host.keepTextAt(651); // the caption has landed
    host.keepTextAt(711); // after the pause, before the first animated frame
    host.keepTextAt(714); // the first animated frame
    textPlasmaScene(machine, state);

    const Page blank = host.textAt(1); // plasma covers every cell the page shows
    const Page first = plasmaPage(state, 0, blank);
    EXPECT_EQ(host.textAt(1), first);
    Page captioned = first;
    const std::string_view caption = "We have entered text mode.";
    for (size_t i = 0; i < caption.size(); ++i) {
        captioned[2 * (80 * 25 + 27 + i)] = static_cast<uint8_t>(caption[i]);
        captioned[2 * (80 * 25 + 27 + i) + 1] = 14;
    }
    EXPECT_EQ(host.textAt(651), captioned);
    EXPECT_EQ(host.textAt(711), captioned);
    EXPECT_EQ(host.textAt(714), plasmaPage(state, 1, blank));
    EXPECT_EQ(machine.board().vga().textMemory, plasmaPage(state, 600, blank));
    EXPECT_EQ(state.phases, phasesAfter(601)); // the still frame and 600 animated ones
    EXPECT_EQ(machine.counters().retraceWaits, 650 + 60 + 600 * 3);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x50);
}

// Entry j of the attribute palette (0-5, 20, 7, 56-63 by default) becomes green 4j; the DAC
// entries no register selects keep the mode's default.
TEST_F(PlasmaScene, GreenRampFollowsThePaletteRegisters) {
    host.keyAt(1, kScanSpace);
    host.keyAt(2, kScanSpace | kBreakBit);
    textPlasmaScene(machine, state);
    const auto& dac = machine.board().vga().dac;
    const auto defaults = defaultDac(VideoMode::Text80x50);
    const int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int j = 0; j < 16; ++j) {
        const size_t at = 3 * static_cast<size_t>(entries[j]);
        EXPECT_EQ(dac[at], 0) << j;
        EXPECT_EQ(dac[at + 1], 4 * j) << j;
        EXPECT_EQ(dac[at + 2], 0) << j;
    }
    for (size_t at = 3 * 6; at < 3 * 7; ++at) EXPECT_EQ(dac[at], defaults[at]);
}

struct SceneKeysCase {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> taps; // press and release edges
    int64_t retraceWaits;
    int framesDrawn; // the still frame included
    int64_t endEdge;
};

class PlasmaSceneKeys : public PlasmaScene, public ::testing::WithParamInterface<SceneKeysCase> {};

// However the bar is pressed, the scene returns only once it is released.
TEST_P(PlasmaSceneKeys, SpaceBarEndsCaptionOrAnimationAndIsReleasedOnReturn) {
    const SceneKeysCase& c = GetParam();
    for (const auto& [press, release] : c.taps) host.tapSpace(press, release);
    textPlasmaScene(machine, state);
    EXPECT_EQ(machine.counters().retraceWaits, c.retraceWaits);
    EXPECT_EQ(state.phases, phasesAfter(c.framesDrawn));
    EXPECT_EQ(host.edge(), c.endEdge);
    EXPECT_FALSE(machine.spaceHeld());
}

INSTANTIATE_TEST_SUITE_P(Presses, PlasmaSceneKeys,
                         ::testing::Values(
                             // Ends only the caption: the pause and all 600 frames follow (three edges pass
                             // while the bar is down, so later edges run three ahead of the waits).
                             SceneKeysCase{
                                 "CaptionOnly", {{60, 63}}, 60 + 60 + 1800, 601, 60 + 3 + 60 + 1800},
                             // Held when the animation is reached: no animated frame.
                             SceneKeysCase{"HeldIntoAnimation", {{700, 800}}, 710, 1, 800},
                             // Pressed during the 97th animated frame's wait: that frame is still drawn.
                             SceneKeysCase{"DuringAnimation", {{1000, 1010}}, 1001, 98, 1010},
                             // The first press ends the caption, a second one the animation.
                             SceneKeysCase{"CaptionThenAnimation", {{60, 63}, {1000, 1010}}, 999, 294, 1010}),
                         CaseName());

// The first two letters landed, the third (a space in colour 14) stays on row 10, the rest of
// the still frame is untouched until the first animated frame.
TEST_F(PlasmaScene, TapDuringTheThirdLetterLeavesTwoLettersLanded) {
    host.tapSpace(60, 63);
    host.keepTextAt(64);
    textPlasmaScene(machine, state);
    Page expected = plasmaPage(state, 0, host.textAt(64));
    for (auto [column, row, c] :
         {std::tuple{27, 25, 'W'}, std::tuple{28, 25, 'e'}, std::tuple{29, 10, ' '}}) {
        expected[2 * static_cast<size_t>(80 * row + column)] = static_cast<uint8_t>(c);
        expected[2 * static_cast<size_t>(80 * row + column) + 1] = 14;
    }
    EXPECT_EQ(host.textAt(64), expected);
}

} // namespace
} // namespace gm
