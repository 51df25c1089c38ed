#include "scenes/graphics/wireframe_scene.h"

#include "machine/raster.h"

namespace gm {

Point3 rotatePoint(const StartTables& tables, Point3 p, int16_t spin, int16_t tilt) {
    const double cs = tables.cosTable[static_cast<uint8_t>(spin)];
    const double ss = tables.sinTable[static_cast<uint8_t>(spin)];
    const double ct = tables.cosTable[static_cast<uint8_t>(tilt)];
    const double st = tables.sinTable[static_cast<uint8_t>(tilt)];
    // About z by spin.
    const int16_t x1 = roundToInt(p.x * cs - p.y * ss);
    const int16_t y1 = roundToInt(p.x * ss + p.y * cs);
    // About y by spin.
    const int16_t z2 = roundToInt(p.z * cs - x1 * ss);
    const int16_t x2 = roundToInt(x1 * cs + p.z * ss);
    // About x by tilt.
    const int16_t y3 = roundToInt(y1 * ct - z2 * st);
    const int16_t z3 = roundToInt(y1 * st + z2 * ct);
    return Point3{x2, y3, z3};
}

Point3 offsetPoint(Point3 p, int16_t dx, int16_t dy, int16_t dz) {
    return Point3{static_cast<int16_t>(p.x + dx), static_cast<int16_t>(p.y + dy),
                  static_cast<int16_t>(p.z + dz)};
}

void placeObject(const StartTables& tables, WireframeState& state) {
    const auto count = static_cast<size_t>(tables.objectVertexCount);
    for (size_t j = 0; j < count; ++j)
        state.objectWorld[j] =
            offsetPoint(rotatePoint(tables, tables.objectVertices[j], state.spinAngle, state.tiltAngle),
                        kObjectOffset.x, kObjectOffset.y, kObjectOffset.z);
    for (size_t j = 0; j < count; ++j) state.objectScreen[j] = projectPoint(tables, state.objectWorld[j]);
}

void drawObject(Machine& machine, const StartTables& tables, const WireframeState& state) {
    const auto faces = static_cast<size_t>(tables.objectFaceCount);
    for (size_t f = 0; f < faces; ++f) {
        const std::array<int16_t, 4>& face = tables.objectFaces[f];
        // Indices come from the data stream; one outside the table would read past it.
        bool inTable = true;
        for (const int16_t index : face) inTable = inTable && index >= 0 && index < kObjectTableSize;
        if (!inTable) continue;
        for (size_t k = 0; k < 4; ++k) {
            const ScreenPoint from = state.objectScreen[static_cast<size_t>(face[k])];
            const ScreenPoint to = state.objectScreen[static_cast<size_t>(face[(k + 1) % 4])];
            drawLine(machine, from.x, from.y, to.x, to.y, kForegroundColour, kSolidStyle);
        }
    }
}

void wireframeScene(Machine& machine, const StartTables& tables, StarField& starField,
                    WireframeState& state) {
    loadStarGreys(machine);
    state.spinAngle = 0;
    state.tiltAngle = 0;
    state.frameCount = 0;
    // An object that no one sees is left undrawn, and drawn after all if the scene ends on it.
    bool undrawn = false;
    while (!machine.spaceHeld() && state.frameCount < kWireframeFrameLimit) {
        // All computing before the two waits; clearing and drawing right after the second.
        placeObject(tables, state);
        machine.waitRetrace();
        machine.waitRetrace();
        machine.clearScreen();
        stepStars(machine, tables, starField);
        machine.setForeground(kWireframeColour);
        // Each picture is on show for the two edges before the next is drawn.
        undrawn = !machine.pictureMayBeSeen(2);
        if (!undrawn) drawObject(machine, tables, state);
        state.spinAngle = static_cast<int16_t>((state.spinAngle + 2) & 255);
        state.tiltAngle = static_cast<int16_t>((state.tiltAngle + 1) & 255);
        ++state.frameCount;
    }
    if (undrawn) drawObject(machine, tables, state); // the object as last placed
    while (machine.spaceHeld()) {
    }
}

} // namespace gm
