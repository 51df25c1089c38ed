// What a sound file's tags say about the music: its title and who made it. The driver fills
// them from the show's own credits; the writers only carry them into their formats.
#pragma once

#include <string>

namespace gm {

struct MusicTags {
    std::string title;
    std::string artist;
    std::string date; // as the show gives it; empty when it gives none
};

} // namespace gm
