// The rotozoomer: the 32 x 32 texture tiled across a 240 x 140 window in the middle of the
// 320 x 200 screen, turning, pulsing in size and swaying row by row. Every window pixel is
// mapped afresh each frame through a turn into texture coordinates. The scene leaves the
// graphics mode and the texture's palette behind for the wireframe scene.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "data/start_tables.h"
#include "machine/machine.h"

namespace gm {

// The window, bounds included: rows 30 to 169, columns 40 to 279.
inline constexpr int kRotoTopRow = 30;
inline constexpr int kRotoBottomRow = 169;
inline constexpr int kRotoLeftColumn = 40;
inline constexpr int kRotoRightColumn = 279;
inline constexpr int kRotoWidth = kRotoRightColumn - kRotoLeftColumn + 1;
inline constexpr int kRotoHeight = kRotoBottomRow - kRotoTopRow + 1;
// The window pixel where u = v = 0, the centre of the turn.
inline constexpr int kRotoPivotColumn = 200;
inline constexpr int kRotoPivotRow = 130;
inline constexpr int kRotoFrameLimit = 600;
// The sine runs this many angle steps ahead of the cosine, which shears and zooms the turn.
inline constexpr int16_t kRotoSinLead = 17;

// Kept for the whole run. cosAngle and wavePhase carry on from the program's start; sinAngle is
// set afresh on every scene entry. The angles index the 256-entry tables.
struct RotozoomerState {
    std::array<int16_t, 256> rotoWave{}; // sideways sway by texture row, filled on scene entry
    int16_t cosAngle = 0;
    int16_t sinAngle = 0;
    int16_t wavePhase = 0; // grows by 5 a frame, never wrapped
};

// rotoWave[i] = cos(i * pi / 128) * 30.4 with pi taken as 3.14159, both constants as floats.
void fillRotoWave(std::array<int16_t, 256>& wave);

// DAC entries first .. first + count - 1 from red, green, blue byte triples. Stops at the end of
// `bytes` if it holds fewer than count triples.
void loadPalette(Machine& machine, std::span<const uint8_t> bytes, int16_t first, int16_t count);

// One frame into the frame buffer's window, from the state as it stands.
void paintRotozoomFrame(Machine& machine, const StartTables& tables, const RotozoomerState& state);
// The angles and the wave phase move on by one frame.
void advanceRotozoom(RotozoomerState& state);
// A frame painted, then the state moved on.
void drawRotozoomFrame(Machine& machine, const StartTables& tables, RotozoomerState& state);

// The whole scene: up to 600 frames, or until the space bar, then the wait for its release.
void rotozoomerScene(Machine& machine, const StartTables& tables, RotozoomerState& state);

} // namespace gm
