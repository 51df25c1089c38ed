/*
 * Tests the spinning wireframe object from its point arithmetic up to the whole scene. A vertex is
 * turned by the spin and tilt angles, offset in the world and projected; placeObject keeps the
 * results in WireframeState, and drawObject joins the projected points along the faces. The scene
 * runs start from the graphics screen and an initialised star field, and those that follow the
 * rotozoomer also check what it leaves behind. Results are read from the frame buffer, the palette
 * and the machine's counters, with the host script supplying space bar events at chosen edges.
 */
#include "scenes/graphics/wireframe_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine/raster.h"
#include "scenes/graphics/rotozoomer_scene.h"
#include "tests/scenes/graphics/scene_test_support.h"

namespace gm {
namespace {

using testing::loadedTables;
using testing::SpaceScriptHost;

// Angles count 256 to a full turn, and spin is used twice, about z and then about y. In the last
// case spin 24 is 33.75 degrees: the turn about z gives (-0.556, 0.831), rounded to (-1, 1), and
// the turn about y then makes x -0.831 and z 0.556, rounded to -1 and 1.
TEST(RotatePoint, TurnsAboutTheAxesWithARoundingAfterEachValue) {
    const StartTables tables = loadedTables();
    const struct {
        Point3 p;
        int16_t spin, tilt;
        Point3 expected;
    } cases[] = {
        {{100, 0, 0}, 64, 0, {0, 100, 0}},  // quarter turn about z: +x to +y
        {{0, 0, 100}, 64, 0, {100, 0, 0}},  // quarter turn about y: +z to +x
        {{0, 100, 0}, 0, 64, {0, 0, 100}},  // quarter turn about x: +y to +z
        {{100, 0, 0}, 128, 0, {100, 0, 0}}, // half turns about z and y cancel for x
        {{0, 100, 0}, 0, 128, {0, -100, 0}},
        {{133, 26, 62}, 0, 0, {133, 26, 62}},
        // x1 = -0.556 becomes -1 before the turn about y uses it; rounding only at the end
        // would give (0, 1, 0).
        {{0, 1, 0}, 24, 0, {-1, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rotatePoint(tables, c.p, c.spin, c.tilt), c.expected)
            << "(" << c.p.x << ", " << c.p.y << ", " << c.p.z << ") spin " << c.spin << " tilt " << c.tilt;
}

// Each coordinate wraps on its own: 32767 + 1 comes out as -32768, and -32768 - 1 as 32767.
TEST(OffsetPoint, AddsIn16Bits) {
    EXPECT_EQ(offsetPoint({133, 26, 62}, 120, 60, 200), (Point3{253, 86, 262}));
    EXPECT_EQ(offsetPoint({32767, -32768, 0}, 1, -1, -5), (Point3{-32768, 32767, -5}));
}

// The angles of a new state are zero, so rotation leaves each vertex alone and the world position
// is just the vertex plus (120, 60, 200): (133, 26, 62) becomes (253, 86, 262).
TEST(PlaceObject, FirstFrameOnlyOffsetsAndProjects) {
    const StartTables tables = loadedTables();
    WireframeState state;
    placeObject(tables, state);
    EXPECT_EQ(state.objectWorld[0], (Point3{253, 86, 262}));
    EXPECT_EQ(state.objectScreen[0], (ScreenPoint{227, 89}));
    for (size_t j = 0; j < static_cast<size_t>(tables.objectVertexCount); ++j) {
        const Point3 v = tables.objectVertices[j];
        ASSERT_EQ(state.objectWorld[j], offsetPoint(v, 120, 60, 200)) << "vertex " << j;
        ASSERT_EQ(state.objectScreen[j], projectPoint(tables, state.objectWorld[j])) << "vertex " << j;
    }
}

// Over the scene's 1200 angle pairs the torus reaches above the screen's top edge but stays
// inside it everywhere else, so the top clip is the one that matters.
TEST(PlaceObject, ProjectedTorusCrossesOnlyTheTopEdge) {
    const StartTables tables = loadedTables();
    WireframeState state;
    // The extremes start far outside the screen on the wrong side, so the first projected point
    // replaces all four.
    int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
    for (int frame = 0; frame < kWireframeFrameLimit; ++frame) {
        placeObject(tables, state);
        for (size_t j = 0; j < static_cast<size_t>(tables.objectVertexCount); ++j) {
            const ScreenPoint p = state.objectScreen[j];
            minX = std::min<int>(minX, p.x);
            maxX = std::max<int>(maxX, p.x);
            minY = std::min<int>(minY, p.y);
            maxY = std::max<int>(maxY, p.y);
        }
        // The mask wraps a full turn back to 0. Tilt repeats after 256 frames and spin after 128,
        // so the pairs repeat every 256 frames and the loop visits each pair several times.
        state.spinAngle = static_cast<int16_t>((state.spinAngle + 2) & 255);
        state.tiltAngle = static_cast<int16_t>((state.tiltAngle + 1) & 255);
    }
    // The rows on screen are 0 to 199 and the columns 0 to 319, so only minY lies outside.
    EXPECT_EQ(minY, -48);
    EXPECT_EQ(maxY, 194);
    EXPECT_EQ(minX, 14);
    EXPECT_EQ(maxX, 252);
}

// The object is placed once, at the first frame's angles, so a test that alters a copy of the
// tables changes which faces are drawn but not where the vertices lie.
class DrawObject : public ::testing::Test {
  protected:
    DrawObject() : machine(host), tables(loadedTables()) {
        machine.selectScreen(ScreenKind::Graphics);
        machine.setForeground(kWireframeColour);
        placeObject(tables, state);
    }

    // Clears first, so the result holds nothing but this call's lines, and returns a copy because
    // the next drawing overwrites the frame buffer.
    std::array<uint8_t, kGraphicsBytes> drawn(const StartTables& t) {
        machine.clearScreen();
        drawObject(machine, t, state);
        std::array<uint8_t, kGraphicsBytes> out{};
        std::copy_n(machine.frameBuffer().begin(), kGraphicsBytes, out.begin());
        return out;
    }

    // The host must stay declared before the machine, which is constructed from it.
    NullHost host;
    Machine machine;
    StartTables tables;
    WireframeState state;
};

TEST_F(DrawObject, DrawsEachFaceAsFourSolidLinesInTheForeground) {
    StartTables oneFace = tables;
    oneFace.objectFaceCount = 1; // face 0 is (127, 120, 0, 7)
    const auto picture = drawn(oneFace);
    machine.clearScreen();
    const auto& s = state.objectScreen;
    // The pairs follow the face's vertex order and close the outline from its last vertex back to
    // its first.
    for (const auto& [a, b] : {std::pair<size_t, size_t>{127, 120}, {120, 0}, {0, 7}, {7, 127}})
        drawLine(machine, s[a].x, s[a].y, s[b].x, s[b].y, kWireframeColour);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), machine.frameBuffer().begin()));
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](uint8_t p) { return p == 0 || p == 9; }));
    // Two blank pictures would also pass the checks above, so a minimum number of line pixels is
    // required.
    EXPECT_GT(std::count(picture.begin(), picture.end(), uint8_t{9}), 20);
}

// A bad index drops the whole face: edges 3-4 and 5-3 have valid ends, yet they must not appear
// either. The values cover both sides of the range, up to the 16-bit limits.
TEST_F(DrawObject, SkipsAFaceWithAVertexIndexOutsideTheTable) {
    StartTables good = tables;
    good.objectFaceCount = 1;
    const auto expected = drawn(good);
    for (const int16_t bad : {int16_t{-1}, int16_t{128}, int16_t{32767}, int16_t{-32768}}) {
        StartTables broken = tables;
        broken.objectFaceCount = 2;
        broken.objectFaces[1] = {3, 4, bad, 5};
        EXPECT_EQ(drawn(broken), expected) << "index " << bad;
    }
}

// The foreground colour is not set here, so the lines' colour depends on the scene itself.
class WireframeRun : public ::testing::Test {
  protected:
    WireframeRun() : machine(host), tables(loadedTables()) {
        machine.selectScreen(ScreenKind::Graphics); // as the title scene leaves the screen kind
        initStars(machine, starField);
    }

    // The rotozoomer's full run, as the show reaches the wireframe scene.
    void runRotozoomer() { rotozoomerScene(machine, tables, roto); }

    SpaceScriptHost host;
    Machine machine;
    StartTables tables;
    StarField starField;
    RotozoomerState roto;
    WireframeState state;
};

TEST_F(WireframeRun, RunsTwelveHundredFramesOfTwoRetracesInTheRotozoomersPalette) {
    runRotozoomer();
    // This has to be a copy, since the rotozoomer has already counted its own waits and clears and
    // the counters keep running during the scene.
    const MachineCounters before = machine.counters();
    wireframeScene(machine, tables, starField, state);
    const MachineCounters& after = machine.counters();
    EXPECT_EQ(after.retraceWaits - before.retraceWaits, 2 * kWireframeFrameLimit);
    EXPECT_EQ(after.clearScreens - before.clearScreens, kWireframeFrameLimit);
    EXPECT_EQ(after.modeSets, before.modeSets);
    EXPECT_EQ(state.frameCount, kWireframeFrameLimit);
    // Spin advances by 2 and tilt by 1 per frame: 2400 mod 256 is 96 and 1200 mod 256 is 176.
    EXPECT_EQ(state.spinAngle, 96);
    EXPECT_EQ(state.tiltAngle, 176);

    // Every entry as the rotozoomer loaded it except the eight star greys.
    auto expected = tables.texturePalette;
    // Grey k fills red, green and blue alike, from 31 at entry 240 to 59 at entry 247.
    for (int k = 0; k < 8; ++k)
        std::fill_n(expected.begin() + 3 * (240 + k), 3, static_cast<uint8_t>(31 + 4 * k));
    EXPECT_EQ(machine.board().vga().dac, expected);
    EXPECT_EQ(machine.board().vga().dac[3 * 9 + 2], 63); // the line colour: red 21, green 21, blue 63

    // The last picture may hold only background, line colour and star greys.
    const auto frame = machine.frameBuffer();
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t p) {
        return p == 0 || p == kWireframeColour || (p >= 240 && p <= 247);
    }));
}

TEST_F(WireframeRun, SpaceHeldOnEntryLeavesTheRotozoomersLastFrame) {
    runRotozoomer();
    std::array<uint8_t, kGraphicsBytes> last{};
    std::copy_n(machine.frameBuffer().begin(), kGraphicsBytes, last.begin());
    const StarField starsBefore = starField;
    const MachineCounters before = machine.counters();
    machine.board().keyEvent(kScanSpace);
    // Counted from the current edge, because the rotozoomer has already used up many. The scene
    // returns only after the release, and the edges that pass until then do not count as retrace
    // waits.
    host.releaseAtEdge = host.edges() + 3;
    wireframeScene(machine, tables, starField, state);
    EXPECT_GE(host.edges(), host.releaseAtEdge);
    EXPECT_EQ(machine.counters().retraceWaits, before.retraceWaits);
    EXPECT_EQ(machine.counters().clearScreens, before.clearScreens);
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), machine.frameBuffer().begin()));
    EXPECT_EQ(starField.stars, starsBefore.stars);
    EXPECT_EQ(machine.board().vga().dac[3 * 247], 59); // the greys are set all the same
    EXPECT_EQ(machine.board().vga().dac[3 * 240], 31);
}

// At depth 0 a star is drawn at its own x and y, so star and vertex share pixel (227, 89). Finding
// the line colour there shows that the object is drawn after the stars.
TEST_F(WireframeRun, LinesCoverTheStars) {
    // A near star exactly where vertex 0 lands on the first frame.
    starField.stars[0] = {227, 89, 0};
    host.pressAtEdge = host.edges() + 2; // during the first frame's second wait
    host.releaseAtEdge = host.edges() + 4;
    wireframeScene(machine, tables, starField, state);
    // A second frame would clear the screen and move both star and object, so the pixel check
    // holds only after exactly one frame.
    ASSERT_EQ(state.frameCount, 1);
    EXPECT_EQ(starField.starScreen[0], (ScreenPoint{227, 89}));
    EXPECT_EQ(machine.frameBuffer()[89 * kGraphicsWidth + 227], kWireframeColour);
}

} // namespace
} // namespace gm
