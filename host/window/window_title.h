// The note in the window's title bar that says what the player does.
#pragma once

#include <optional>
#include <string>

#include "machine/board/clock.h"

namespace gm {

// What the title bar notes beside the show's name, each only when given.
struct TitleNotes {
    bool paused = false;
    std::optional<Ticks> seekingTo{}; // a run computing ahead to this moment
    std::optional<Ticks> at{};        // the moment shown (a move just landed, or paused)
    std::optional<int64_t> frame{};   // the frame a step just landed on
    std::string scene{};              // the scene a chapter move just went to
    bool muted = false;
    std::optional<int> volumePercent{}; // a volume just set
    std::string view{};                 // what the window shows, just changed (or why it cannot)
    friend bool operator==(const TitleNotes&, const TitleNotes&) = default;
};

// "Gravel Moon", "Gravel Moon — paused at 1:05", "Gravel Moon — seeking to 0:40 — muted",
// "Gravel Moon — paused at 0:12, frame 841", "Gravel Moon — at 0:48, rotozoomer",
// "Gravel Moon — music view beside the show".
std::string windowTitle(const TitleNotes& notes);
// A show time as minutes and seconds, "1:05", or with hours, "1:02:03".
std::string showTimeText(Ticks t);

} // namespace gm
