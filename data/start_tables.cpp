/*
 * Fills the start-up tables by taking items one after another from a shared stream, whose position
 * is what links the readers. They must therefore run in stream order, as readStartTables does;
 * fillTrigTables takes no items and computes its tables instead.
 */
#include "data/start_tables.h"

#include <algorithm>
#include <cmath>

namespace gm {

void readOperatorSlots(DataStream& stream, StartTables& tables) {
    for (auto& slot : tables.operatorSlotTable) slot = stream.readItem();
}

void readFNumbers(DataStream& stream, StartTables& tables) {
    for (auto& fnum : tables.fNumberTable) fnum = stream.readItem();
}

void readTexture(DataStream& stream, StartTables& tables) {
    for (auto& row : tables.textureMap)
        for (auto& texel : row) texel = stream.readItem();
}

void readTexturePalette(DataStream& stream, StartTables& tables) {
    for (auto& byte : tables.texturePalette) byte = static_cast<uint8_t>(stream.readItem());
}

void readObject(DataStream& stream, StartTables& tables) {
    tables.objectVertexCount = stream.readItem();
    tables.objectFaceCount = stream.readItem();
    const auto room = static_cast<int16_t>(tables.objectVertices.size());
    // A negative count becomes 0 and one above 128 becomes 128. One limit serves both counts
    // because the vertex and face arrays have equal sizes.
    tables.objectVertexCount = std::clamp<int16_t>(tables.objectVertexCount, 0, room);
    tables.objectFaceCount = std::clamp<int16_t>(tables.objectFaceCount, 0, room);
    for (int v = 0; v < tables.objectVertexCount; ++v) {
        Point3& p = tables.objectVertices[static_cast<size_t>(v)];
        p.x = stream.readItem();
        p.y = stream.readItem();
        p.z = stream.readItem();
    }
    for (int f = 0; f < tables.objectFaceCount; ++f)
        for (auto& index : tables.objectFaces[static_cast<size_t>(f)]) index = stream.readItem();
}

void fillTrigTables(StartTables& tables) {
    const float p = 3.14159f;
    for (int i = 0; i < 256; ++i) {
        // 256 steps make a full turn, so i = 64 is a quarter turn: its cosine is about 0.0000013
        // rather than 0, because p is cut short.
        const double angle = static_cast<double>(i) * static_cast<double>(p) / 128.0;
        tables.sinTable[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
        tables.cosTable[static_cast<size_t>(i)] = static_cast<float>(std::cos(angle));
    }
}

} // namespace gm
