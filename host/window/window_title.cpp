/*
 * Builds the title text as the show's name, then up to three dash-led notes in fixed order:
 * playback state, view, sound.
 */
#include "host/window/window_title.h"

#include <algorithm>
#include <cstdio>

namespace gm {

std::string showTimeText(Ticks t) {
    // A negative time counts as 0 and part seconds are dropped; 3723 s gives "1:02:03".
    const long long seconds = std::max<Ticks>(t, 0) / kCrystalHz;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

std::string windowTitle(const TitleNotes& notes) {
    std::string title = "Gravel Moon";
    const auto note = [&title](const std::string& text) { title += " \u2014 " + text; };
    std::string where;
    // Frame and scene bring their own leading comma because they continue the paused or "at" note;
    // while seeking, or with neither note, they are dropped.
    if (notes.frame) where += ", frame " + std::to_string(*notes.frame);
    if (!notes.scene.empty()) where += ", " + notes.scene;
    if (notes.seekingTo)
        note((notes.paused ? "paused, seeking to " : "seeking to ") + showTimeText(*notes.seekingTo));
    else if (notes.paused)
        note("paused" + (notes.at ? " at " + showTimeText(*notes.at) : std::string()) + where);
    else if (notes.at)
        note("at " + showTimeText(*notes.at) + where);
    if (!notes.view.empty()) note(notes.view);
    // Mute wins over a volume just set, so the two never show together.
    if (notes.muted)
        note("muted");
    else if (notes.volumePercent)
        note("volume " + std::to_string(*notes.volumePercent) + " %");
    return title;
}

} // namespace gm
