// The parallax star field shared by the title and wireframe scenes, and the integer perspective
// projection the star field and the wireframe object both use.
#pragma once

#include <array>
#include <cstdint>

#include "data/point3.h"
#include "data/start_tables.h"
#include "machine/machine.h"

namespace gm {

inline constexpr int kStarCount = 100;
inline constexpr int16_t kStarGreyFirst = 240; // palette entries 240 to 247, 247 the brightest
inline constexpr int16_t kStarGreyLast = 247;

// The stars' positions (x 0 to 319, y 0 to 199 on the screen plane, z 0 to 600 behind it) and
// where each was last drawn. Lives for the whole run: set up by the title scene, stepped on by
// the wireframe scene.
struct StarField {
    std::array<Point3, kStarCount> stars{};
    std::array<ScreenPoint, kStarCount> starScreen{};
};

// Linear in z, towards the vanishing point near the screen centre; 32-bit integer arithmetic
// truncating toward zero, 16-bit results. Uses perspectiveDistance, vanishFactorX and
// vanishFactorY of the tables.
ScreenPoint projectPoint(const StartTables& tables, Point3 p);

// DAC entries 240 to 247 become greys of level 31, 35, ..., 59.
void loadStarGreys(Machine& machine);

// Every star a random position: three rnd values per star, x, y, z in that order.
void initStars(Machine& machine, StarField& field);

// One frame: erase every star where it was last drawn, project, draw, move right by 2 pixels
// (a star past column 319 restarts at x = 0 with a new y and z, two rnd values, y's first).
void stepStars(Machine& machine, const StartTables& tables, StarField& field);

} // namespace gm
