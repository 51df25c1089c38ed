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
    const std::vector<std::pair<int16_t, uint8_t>> cases = {{0, 247},   {81, 247},  {82, 246},
                                                            {573, 241}, {574, 240}, {600, 240}};
    for (auto [z, colour] : cases) {
        placeAll({40, 30, z});
        stepStars(machine, tables, field);
        EXPECT_EQ(at(projectPoint(tables, {40, 30, z})), colour) << "z " << z;
    }
}

struct WrapCase {
    int16_t x;
    int16_t xAfter;
    uint64_t randomValues;
};

TEST_F(StarFieldTest, StarsMoveTwoPixelsAndWrapPast319) {
    for (const WrapCase c :
         {WrapCase{317, 319, 0}, WrapCase{318, 0, 200}, WrapCase{319, 0, 200}, WrapCase{0, 2, 0}}) {
        placeAll({c.x, 50, 300});
        RandomGenerator replay = machine.random();
        const uint64_t before = machine.random().drawn;
        stepStars(machine, tables, field);
        EXPECT_EQ(machine.random().drawn - before, c.randomValues) << "x " << c.x;
        EXPECT_EQ(field.stars[0].x, c.xAfter) << "x " << c.x;
        if (c.randomValues != 0) {
            // y's value first, then z's.
            const int16_t y = roundToInt(replay.next() * 199.0);
            const int16_t z = roundToInt(replay.next() * 600.0);
            EXPECT_EQ(field.stars[0], (Point3{0, y, z}));
        }
    }
}

TEST_F(StarFieldTest, FrameShowsStarsBeforeTheirMove) {
    initStars(machine, field);
    const StarField before = field;
    stepStars(machine, tables, field);
    for (size_t i = 0; i < field.stars.size(); ++i) {
        EXPECT_EQ(field.starScreen[i], projectPoint(tables, before.stars[i]));
        EXPECT_NE(at(field.starScreen[i]), 0);
    }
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
