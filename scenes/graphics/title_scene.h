// The opening scene: the star field with the six title captions, 140 frames each, skipped by
// the space bar.
#pragma once

#include <array>
#include <string_view>

#include "data/start_tables.h"
#include "machine/machine.h"
#include "scenes/graphics/star_field.h"

namespace gm {

inline constexpr std::array<std::string_view, 6> titleCaptions = {
    "MOLTEN OWL COLLECTIVE", "PRESENT",         "GRAVEL MOON", "CODE: TARN-VEY",
    "GRAPHICS: TARN-VEY",    "MUSIC: TARN-VEY",
};

inline constexpr int kTitleFramesPerCaption = 140;
inline constexpr int16_t kTitleCaptionColour = 245; // grey level 51 of the star ramp

// Sets up the graphics screen and the stars (initStars), shows the captions over the moving
// stars, and returns once the space bar is up again.
void titleScene(Machine& machine, const StartTables& tables, StarField& field);

} // namespace gm
