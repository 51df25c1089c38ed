#include "host/window/player.h"

#include <algorithm>
#include <cstdio>

namespace gm {

Ticks seekTarget(PlayerKey key, Ticks from, std::optional<Ticks> until) {
    const Ticks step = secondsToTicks(kSeekStepSeconds);
    Ticks target = 0;
    if (key == PlayerKey::Back) target = from - step;
    if (key == PlayerKey::Ahead) target = from + step;
    // At most the last tick before the stop time: a run computing ahead to it meets the stop
    // first (or its last frame, on that very tick), and the window lands on its last frame.
    if (until) target = std::min(target, *until - 1);
    return std::max<Ticks>(target, 0);
}

void Volume::louder() { steps_ = std::min(steps_ + 1, kSteps); }
void Volume::quieter() { steps_ = std::max(steps_ - 1, 0); }

float Volume::gain() const {
    if (muted_) return 0.0f;
    const float level = static_cast<float>(steps_) / static_cast<float>(kSteps);
    return level * level;
}

std::string showTimeText(Ticks t) {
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
    if (notes.seekingTo)
        note((notes.paused ? "paused, seeking to " : "seeking to ") + showTimeText(*notes.seekingTo));
    else if (notes.paused)
        note("paused" + (notes.at ? " at " + showTimeText(*notes.at) : std::string()));
    else if (notes.at)
        note("at " + showTimeText(*notes.at));
    if (notes.muted)
        note("muted");
    else if (notes.volumePercent)
        note("volume " + std::to_string(*notes.volumePercent) + " %");
    return title;
}

} // namespace gm
