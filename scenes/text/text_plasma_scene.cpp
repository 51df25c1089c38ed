#include "scenes/text/text_plasma_scene.h"

#include <cmath>
#include <cstdlib>

#include "scenes/text/falling_caption.h"

namespace gm {

namespace {

constexpr int kAnimatedFrameLimit = 600;
constexpr int kRetracesPerFrame = 3;
constexpr int kPauseRetraces = 60;
constexpr uint8_t kCaptionColour = 14;

// Each attribute colour j shows the DAC entry its palette register selects; that entry becomes
// green level 4j. The registers are read, not assumed.
void setGreenRamp(Machine& machine) {
    for (int16_t j = 0; j < 16; ++j) {
        const int16_t entry = machine.readPaletteRegister(j);
        machine.setDacColor(entry, 0, static_cast<int16_t>(4 * j), 0);
    }
}

} // namespace

void fillPlasmaWave(std::array<int16_t, 256>& plasmaWave) {
    for (int i = 0; i < 256; ++i)
        plasmaWave[static_cast<size_t>(i)] = roundToInt(std::cos(i * 3.14159 / 32) * 14.4);
}

void fillPlasmaCells(std::array<TextCell, 64>& plasmaCells) {
    for (size_t colour = 0; colour < 16; ++colour)
        for (size_t shade = 0; shade < 4; ++shade)
            plasmaCells[4 * colour + shade] = TextCell{kShadeCharacters[shade], static_cast<uint8_t>(colour)};
}

// Integers only: per cell four look-ups, three additions, an absolute value and a mask, and two
// byte writes, row by row from the top, character before attribute.
void drawPlasmaFrame(Machine& machine, PlasmaState& state) {
    uint8_t* out = machine.textCells().data();
    const std::array<int16_t, 256>& wave = state.plasmaWave;
    PlasmaPhases& phases = state.phases;
    int r1 = phases.rowPhaseA;
    int r2 = phases.rowPhaseB;
    for (int y = 0; y < kTextRows; ++y) {
        int c1 = phases.columnPhaseA;
        int c2 = phases.columnPhaseB;
        for (int x = 0; x < kTextColumns; ++x) {
            const int s = wave[static_cast<size_t>(r1)] + wave[static_cast<size_t>(r2)] +
                          wave[static_cast<size_t>(c1)] + wave[static_cast<size_t>(c2)];
            const TextCell cell = state.plasmaCells[static_cast<size_t>(std::abs(s) & 63)];
            *out++ = cell.character;
            *out++ = cell.attribute;
            c1 = (c1 + 1) & 255;
            c2 = (c2 + 2) & 255;
        }
        r1 = (r1 + 2) & 255;
        r2 = (r2 + 1) & 255;
    }
    phases.rowPhaseA = static_cast<int16_t>((phases.rowPhaseA + 2) & 255);
    phases.rowPhaseB = static_cast<int16_t>((phases.rowPhaseB + 1) & 255);
    phases.columnPhaseA = static_cast<int16_t>((phases.columnPhaseA + 4) & 255);
    phases.columnPhaseB = static_cast<int16_t>((phases.columnPhaseB + 3) & 255);
}

void textPlasmaScene(Machine& machine, PlasmaState& state) {
    fillPlasmaWave(state.plasmaWave);
    machine.setTextMode80x50();
    setGreenRamp(machine);
    fillPlasmaCells(state.plasmaCells);
    drawPlasmaFrame(machine, state);
    // The plasma stays still while the caption falls: the letters put back what they pass.
    dropCaption(machine, "We have entered text mode.", kCaptionColour);
    for (int i = 0; i < kPauseRetraces; ++i) machine.waitRetrace();
    for (int frame = 0; !machine.spaceHeld() && frame < kAnimatedFrameLimit; ++frame) {
        for (int i = 0; i < kRetracesPerFrame; ++i) machine.waitRetrace();
        drawPlasmaFrame(machine, state);
    }
    // One press skips one scene: the next scene must not see this one.
    while (machine.spaceHeld()) {
    }
}

} // namespace gm
