// The tables the program reads from the data stream at start-up, and the shared sine and cosine
// tables computed after them. Each reader takes exactly its section's items, in stream order;
// readStartTables runs them all in that order.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>

#include "data/data_stream.h"
#include "data/point3.h"

namespace gm {

struct StartTables {
    std::array<int16_t, 9> operatorSlotTable{};
    std::array<int16_t, 12> fNumberTable{};
    std::array<std::array<int16_t, 32>, 32> textureMap{}; // [row][column]
    std::array<uint8_t, 768> texturePalette{};            // red, green, blue of each entry
    int16_t objectVertexCount = 0;
    int16_t objectFaceCount = 0;
    std::array<Point3, 128> objectVertices{};
    std::array<std::array<int16_t, 4>, 128> objectFaces{};
    std::array<float, 256> sinTable{};
    std::array<float, 256> cosTable{};
    // The projection constants the driver sets between the F-numbers and the texture.
    int16_t perspectiveDistance = 0;
    int16_t vanishFactorX = 0;
    int16_t vanishFactorY = 0;
};

void readOperatorSlots(DataStream& stream, StartTables& tables);
void readFNumbers(DataStream& stream, StartTables& tables);
void readTexture(DataStream& stream, StartTables& tables);
void readTexturePalette(DataStream& stream, StartTables& tables);
// Counts, vertices and faces. Counts beyond the tables' room are limited to it, so a bad stream
// cannot write past them.
void readObject(DataStream& stream, StartTables& tables);
// sin and cos of i * p / 128 with p = 3.14159 as a float, taken in double, kept as float.
void fillTrigTables(StartTables& tables);

// Every start-up table in stream order: operator slots, F-numbers, then `afterFNumbers` (the
// program's own start-up steps there take no items), texture, palette, object, and last the
// trigonometric tables. The stream is left at the song section, which is the rest of it.
template <std::invocable AfterFNumbers>
void readStartTables(DataStream& stream, StartTables& tables, AfterFNumbers&& afterFNumbers) {
    readOperatorSlots(stream, tables);
    readFNumbers(stream, tables);
    afterFNumbers();
    readTexture(stream, tables);
    readTexturePalette(stream, tables);
    readObject(stream, tables);
    fillTrigTables(tables);
}

inline void readStartTables(DataStream& stream, StartTables& tables) {
    readStartTables(stream, tables, [] {});
}

} // namespace gm
