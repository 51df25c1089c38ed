// The green shade-character plasma on the 80 x 50 text screen: the 16 text colours become a
// ramp of greens, the screen fills with light/medium/dark shade and full block characters,
// "We have entered text mode." drops onto the still first frame, and after a pause the plasma
// moves for up to 600 frames or until the space bar.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "scenes/text/text_cell.h"

namespace gm {

// The plasma's four phase counters (0 to 255). Zero at program start, never reset, carried from
// one frame to the next.
struct PlasmaPhases {
    int16_t rowPhaseA = 0;
    int16_t rowPhaseB = 0;
    int16_t columnPhaseA = 0;
    int16_t columnPhaseB = 0;
    friend bool operator==(const PlasmaPhases&, const PlasmaPhases&) = default;
};

// The scene's state for the whole run.
struct PlasmaState {
    std::array<int16_t, 256> plasmaWave{};  // four periods of a cosine, -14 to 14
    std::array<TextCell, 64> plasmaCells{}; // dark to bright: 4 shades x 16 colours
    PlasmaPhases phases;
};

inline constexpr uint8_t kShadeCharacters[4] = {176, 177, 178, 219};

// plasmaWave[i] = cos(i * 3.14159 / 32) * 14.4, rounded.
void fillPlasmaWave(std::array<int16_t, 256>& plasmaWave);
// Entry e: shade character e mod 4 in colour e div 4 on black.
void fillPlasmaCells(std::array<TextCell, 64>& plasmaCells);
// Writes all 4000 cells from the current phases, then steps the phases by one frame.
void drawPlasmaFrame(Machine& machine, PlasmaState& state);

void textPlasmaScene(Machine& machine, PlasmaState& state);

} // namespace gm
