#include "scenes/graphics/rotozoomer_scene.h"

#include <cfloat>
#include <cmath>
#include <optional>

namespace gm {

void fillRotoWave(std::array<int16_t, 256>& wave) {
    const float halfTurn = 3.14159f;
    const float amplitude = 30.4f;
    for (int i = 0; i < 256; ++i) {
        const double angle = static_cast<double>(i) * static_cast<double>(halfTurn) / 128.0;
        wave[static_cast<size_t>(i)] = roundToInt(std::cos(angle) * static_cast<double>(amplitude));
    }
}

void loadPalette(Machine& machine, std::span<const uint8_t> bytes, int16_t first, int16_t count) {
    const size_t triples = bytes.size() / 3;
    for (int k = 0; k < count && static_cast<size_t>(k) < triples; ++k) {
        const size_t at = 3 * static_cast<size_t>(k);
        machine.setDacColor(static_cast<int16_t>(first + k), bytes[at], bytes[at + 1], bytes[at + 2]);
    }
}

void paintRotozoomFrame(Machine& machine, const StartTables& tables, const RotozoomerState& state) {
    const double c = tables.cosTable[static_cast<uint8_t>(state.cosAngle)];
    const double s = tables.sinTable[static_cast<uint8_t>(state.sinAngle)];

    // Per pixel the mapping is tx = u*c - v*s + 160 and ty = v*c + 100 + u*s, in double. The
    // products depend on the column or the row alone, so they are formed once per frame or row;
    // the sums keep their order, so every pixel rounds exactly as the per-pixel formula does.
    std::array<double, kRotoWidth> uTimesC;
    std::array<double, kRotoWidth> uTimesS;
    for (int i = 0; i < kRotoWidth; ++i) {
        const int u = kRotoPivotColumn - (kRotoLeftColumn + i);
        uTimesC[static_cast<size_t>(i)] = u * c;
        uTimesS[static_cast<size_t>(i)] = u * s;
    }

    const std::span<uint8_t> frame = machine.frameBuffer();
    const int16_t phase = state.wavePhase;
    for (int row = kRotoTopRow; row <= kRotoBottomRow; ++row) {
        const int v = kRotoPivotRow - row;
        const double vTimesS = v * s;
        const double vTimesCPlus100 = v * c + 100.0;
        uint8_t* out = frame.data() + static_cast<size_t>(row) * kGraphicsWidth + kRotoLeftColumn;
        for (size_t i = 0; i < static_cast<size_t>(kRotoWidth); ++i) {
            const int16_t tx = roundToInt(uTimesC[i] - vTimesS + 160.0);
            const int16_t ty = roundToInt(vTimesCPlus100 + uTimesS[i]);
            // The sway follows the unmasked ty; the masks wrap negative values into 0 to 31.
            const int swayed = tx + state.rotoWave[static_cast<size_t>((phase + ty) & 255)];
            out[i] = static_cast<uint8_t>(
                tables.textureMap[static_cast<size_t>(ty & 31)][static_cast<size_t>(swayed & 31)]);
        }
    }
}

void advanceRotozoom(RotozoomerState& state) {
    state.wavePhase = static_cast<int16_t>(state.wavePhase + 5);
    state.cosAngle = static_cast<int16_t>((state.cosAngle + 2) & 255);
    state.sinAngle = static_cast<int16_t>((state.sinAngle + 2) & 255);
}

void drawRotozoomFrame(Machine& machine, const StartTables& tables, RotozoomerState& state) {
    paintRotozoomFrame(machine, tables, state);
    advanceRotozoom(state);
}

void rotozoomerScene(Machine& machine, const StartTables& tables, RotozoomerState& state) {
    fillRotoWave(state.rotoWave);
    machine.setGraphicsMode();
    loadPalette(machine, tables.texturePalette, 0, 256);
    state.sinAngle = kRotoSinLead;
    int frames = 0;
    // A frame that no one sees is left unpainted, and painted after all if the scene ends on it.
    std::optional<RotozoomerState> unpainted;
    while (!machine.spaceHeld() && frames < kRotoFrameLimit) {
        machine.waitRetrace();
        if (machine.pictureMayBeSeen(1)) {
            paintRotozoomFrame(machine, tables, state);
            unpainted.reset();
        } else {
            unpainted = state;
        }
        advanceRotozoom(state);
        ++frames;
    }
    if (unpainted) paintRotozoomFrame(machine, tables, *unpainted);
    while (machine.spaceHeld()) {
    }
}

} // namespace gm
