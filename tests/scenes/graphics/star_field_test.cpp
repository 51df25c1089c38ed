#include <gtest/gtest.h>

#include <vector>

#include "machine/raster.h"
#include "scenes/graphics/star_field.h"

namespace gm {
namespace {

StartTables projectionTables() {
    StartTables tables;
    tables.perspectiveDistance = 1000;
    tables.vanishFactorX = 41;
    tables.vanishFactorY = 26;
    return tables;
}

struct ProjectionCase {
    Point3 p;
    ScreenPoint expected;
};

TEST(ProjectPoint, SlidesTowardsTheVanishingPoint) {
    const StartTables tables = projectionTables();
    const std::vector<ProjectionCase> cases = {
        {{0, 0, 600}, {96, 60}},       {{319, 199, 600}, {223, 139}},
        {{100, 50, 1000}, {160, 101}}, {{160, 100, 500}, {160, 100}},
        {{319, 199, 0}, {319, 199}},   {{-5, -5, 500}, {78, 48}}, // truncation toward zero
        {{0, 0, 0}, {0, 0}},
    };
    for (const ProjectionCase& c : cases)
        EXPECT_EQ(projectPoint(tables, c.p), c.expected) << c.p.x << "," << c.p.y << "," << c.p.z;
}

class StarFieldTest : public ::testing::Test {
  protected:
    StarFieldTest() { machine.selectScreen(ScreenKind::Graphics); }

    uint8_t at(ScreenPoint p) { return machine.frameBuffer()[static_cast<size_t>(p.y * 320 + p.x)]; }

    // Every star at the same place, so the pixel there shows their common colour.
    void placeAll(Point3 p) { field.stars.fill(p); }

    NullHost host;
    Machine machine{host};
    StartTables tables = projectionTables();
    StarField field;
};

TEST_F(StarFieldTest, GreysRunFrom31To59) {
    loadStarGreys(machine);
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(machine.board().vga().dac[static_cast<size_t>((240 + k) * 3 + c)], 31 + 4 * k) << k;
}

TEST_F(StarFieldTest, InitTakesThreeRandomValuesPerStarXYZ) {
    initStars(machine, field);
    EXPECT_EQ(machine.random().drawn, 300u);
    // The generator's first values 0.70554751, 0.53342402, 0.57951862.
    EXPECT_EQ(field.stars[0], (Point3{225, 106, 348}));
    for (const Point3& s : field.stars) {
        EXPECT_TRUE(s.x >= 0 && s.x <= 319 && s.y >= 0 && s.y <= 199 && s.z >= 0 && s.z <= 600);
    }
}

TEST_F(StarFieldTest, DepthPicksTheGrey) {
    struct DepthCase {
        int16_t z;
        ScreenPoint at; // where {40, 30, z} is drawn
        uint8_t colour;
    };
    const DepthCase cases[] = {{0, {40, 30}, 247},    {81, {48, 35}, 247},   {82, {49, 35}, 246},
                               {573, {108, 70}, 241}, {574, {108, 70}, 240}, {600, {112, 72}, 240}};
    for (const DepthCase& c : cases) {
        placeAll({40, 30, c.z});
        stepStars(machine, tables, field);
        EXPECT_EQ(field.starScreen[0], c.at) << "z " << c.z;
        EXPECT_EQ(at(c.at), c.colour) << "z " << c.z;
    }
}

struct WrapCase {
    int16_t x;
    Point3 after; // star 0
    uint64_t randomValues;
};

// The cases run in this order on one generator: all 100 stars wrap at 318 and again at 319, and
// star 0 takes the first two values of each round, y's first. Values 1 and 2 are 0.70554751 and
// 0.53342402 (y 140.40, z 320.05); values 201 and 202 are 0.49521130 and 0.41296780 (y 98.55,
// z 247.78).
TEST_F(StarFieldTest, StarsMoveTwoPixelsAndWrapPast319) {
    for (const WrapCase c : {WrapCase{317, {319, 50, 300}, 0}, WrapCase{318, {0, 140, 320}, 200},
                             WrapCase{319, {0, 99, 248}, 200}, WrapCase{0, {2, 50, 300}, 0}}) {
        placeAll({c.x, 50, 300});
        const uint64_t before = machine.random().drawn;
        stepStars(machine, tables, field);
        EXPECT_EQ(machine.random().drawn - before, c.randomValues) << "x " << c.x;
        EXPECT_EQ(field.stars[0], c.after) << "x " << c.x;
    }
}

// From the generator's first values: star 0 at {225, 106, 348}, star 1 at {92, 60, 465} and
// star 99 at {50, 45, 196} are drawn where they stand before moving 2 pixels right, in the grey
// of their depth.
TEST_F(StarFieldTest, FrameShowsStarsBeforeTheirMove) {
    initStars(machine, field);
    stepStars(machine, tables, field);
    struct Drawn {
        size_t star;
        ScreenPoint at;
        uint8_t colour;
    };
    for (const Drawn& d : {Drawn{0, {201, 104}, 243}, Drawn{1, {123, 79}, 242}, Drawn{99, {71, 55}, 245}}) {
        EXPECT_EQ(field.starScreen[d.star], d.at) << "star " << d.star;
        EXPECT_EQ(at(d.at), d.colour) << "star " << d.star;
    }
    EXPECT_EQ(field.stars[0], (Point3{227, 106, 348}));
    for (const ScreenPoint& p : field.starScreen) EXPECT_NE(at(p), 0) << p.x << "," << p.y;
}

TEST_F(StarFieldTest, FirstStepErasesPixelZeroZero) {
    initStars(machine, field);
    setPixel(machine, 0, 0, 9);
    stepStars(machine, tables, field);
    for (const ScreenPoint& p : field.starScreen) ASSERT_NE(p, (ScreenPoint{0, 0}));
    EXPECT_EQ(at({0, 0}), 0);
}

TEST_F(StarFieldTest, EraseUsesLastDrawnPlacesEvenAfterAClear) {
    initStars(machine, field);
    stepStars(machine, tables, field);
    const StarField drawn = field;
    fillBox(machine, 0, 0, 319, 199, 9);
    stepStars(machine, tables, field);
    for (const ScreenPoint& p : drawn.starScreen) {
        bool redrawn = false;
        for (const ScreenPoint& q : field.starScreen) redrawn = redrawn || p == q;
        if (!redrawn) {
            EXPECT_EQ(at(p), 0) << p.x << "," << p.y;
        }
    }
}

TEST_F(StarFieldTest, AllErasesComeBeforeAnyDraw) {
    // Star 1 was last drawn where star 0 is drawn now: star 0's pixel must survive.
    placeAll({200, 100, 0});
    field.stars[0] = {10, 10, 0};
    field.starScreen[1] = {10, 10};
    stepStars(machine, tables, field);
    EXPECT_EQ(at({10, 10}), 247);
}

} // namespace
} // namespace gm
