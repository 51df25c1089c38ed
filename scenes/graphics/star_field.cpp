/*
 * Moves stars sideways at one speed and gets the parallax from projection, which shrinks the
 * movement of distant ones. Greys are loaded and stars placed first; each step then erases,
 * projects, draws and moves. The stored screen points link one step to the next, because the stars
 * have already moved on when their old pixels must be erased.
 */
#include "scenes/graphics/star_field.h"

#include "machine/raster.h"

namespace gm {

namespace {

constexpr int16_t kStarRightmost = 319;
constexpr int16_t kStarStepPixels = 2;
constexpr int16_t kStarDepthBand = 82; // depth range per grey level

int16_t randomCoordinate(Machine& machine, double range) { return roundToInt(machine.rnd() * range); }

} // namespace

ScreenPoint projectPoint(const StartTables& tables, Point3 p) {
    const int32_t distance = tables.perspectiveDistance;
    // At z = 0 this equals the full distance, so the point keeps its own x and y. At half the
    // distance, x and y are halved and the vanishing point's share is added.
    const auto d = static_cast<int16_t>(distance - p.z);
    const auto cx = static_cast<int16_t>(int32_t{p.z} * tables.vanishFactorX / 256);
    const auto cy = static_cast<int16_t>(int32_t{p.z} * tables.vanishFactorY / 256);
    return ScreenPoint{static_cast<int16_t>(int32_t{p.x} * d / distance + cx),
                       static_cast<int16_t>(int32_t{p.y} * d / distance + cy)};
}

void loadStarGreys(Machine& machine) {
    for (int16_t k = 0; k < 8; ++k) {
        const auto level = static_cast<int16_t>(31 + 4 * k);
        machine.setDacColor(static_cast<int16_t>(kStarGreyFirst + k), level, level, level);
    }
}

void initStars(Machine& machine, StarField& field) {
    for (Point3& star : field.stars) {
        star.x = randomCoordinate(machine, 319.0);
        star.y = randomCoordinate(machine, 199.0);
        star.z = randomCoordinate(machine, 600.0);
    }
}

void stepStars(Machine& machine, const StartTables& tables, StarField& field) {
    // All erasing comes before any drawing, as a late erase could blacken a star just drawn. It
    // must also precede the projection, which overwrites the old points.
    for (const ScreenPoint& at : field.starScreen) setPixel(machine, at.x, at.y, 0);
    for (size_t i = 0; i < field.stars.size(); ++i)
        field.starScreen[i] = projectPoint(tables, field.stars[i]);
    for (size_t i = 0; i < field.stars.size(); ++i) {
        const ScreenPoint at = field.starScreen[i];
        // Depths 0 to 81 give 247, 82 gives 246 and the farthest, 600, gives 240, so the result
        // stays within the grey entries.
        setPixel(machine, at.x, at.y,
                 static_cast<int16_t>(kStarGreyLast - field.stars[i].z / kStarDepthBand));
    }
    for (Point3& star : field.stars) {
        star.x = static_cast<int16_t>(star.x + kStarStepPixels);
        if (star.x > kStarRightmost) {
            star.x = 0;
            star.y = randomCoordinate(machine, 199.0);
            star.z = randomCoordinate(machine, 600.0);
        }
    }
}

} // namespace gm
