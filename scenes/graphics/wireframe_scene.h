// The wireframe torus tumbling over the star field. Every frame each vertex is turned about
// three axes with table sines and cosines, moved by a fixed offset, projected with the star
// field's integer projection and joined to its neighbours by solid lines, each face's four edges
// drawn in turn. The scene draws on the screen and palette the rotozoomer left, changing only the
// star greys (entries 240 to 247).
#pragma once

#include <array>
#include <cstdint>

#include "data/point3.h"
#include "data/start_tables.h"
#include "machine/machine.h"
#include "scenes/graphics/star_field.h"

namespace gm {

inline constexpr int kObjectTableSize = 128; // room for vertices and for faces
inline constexpr int kWireframeFrameLimit = 1200;
inline constexpr int16_t kWireframeColour = 9;
inline constexpr Point3 kObjectOffset{120, 60, 200};

// The object as the current frame shows it, and the scene's angles and frame count (all set to
// zero on entry).
struct WireframeState {
    std::array<Point3, kObjectTableSize> objectWorld{};       // turned and offset vertices
    std::array<ScreenPoint, kObjectTableSize> objectScreen{}; // their projections
    int16_t spinAngle = 0;                                    // the z and y turns
    int16_t tiltAngle = 0;                                    // the x turn
    int16_t frameCount = 0;
};

// Turns p about the z axis by spin, then about the y axis by spin, then about the x axis by tilt,
// around the origin. Each coordinate is rounded to an integer as soon as it is formed, and the
// next turn uses the rounded value.
Point3 rotatePoint(const StartTables& tables, Point3 p, int16_t spin, int16_t tilt);

// p moved by (dx, dy, dz), in 16-bit arithmetic.
Point3 offsetPoint(Point3 p, int16_t dx, int16_t dy, int16_t dz);

// objectWorld and objectScreen for the state's current angles.
void placeObject(const StartTables& tables, WireframeState& state);

// The four edges of every face, a to b, b to c, c to d and d to a, solid in the foreground
// colour. A face naming a vertex outside the vertex table is skipped.
void drawObject(Machine& machine, const StartTables& tables, const WireframeState& state);

// The whole scene: up to 1200 frames of two retraces each, or until the space bar, then the wait
// for its release. Steps the stars on from where the title scene left them.
void wireframeScene(Machine& machine, const StartTables& tables, StarField& starField, WireframeState& state);

} // namespace gm
