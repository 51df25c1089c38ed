/*
 * Clamps every new level to 0 to 100 before storing it, and derives the gain from level and mute
 * on demand.
 */
#include "host/player/volume.h"

#include <algorithm>

namespace gm {

namespace {
int level(int percent) { return std::clamp(percent, 0, 100); }
} // namespace

Volume::Volume(int percent, bool muted) : percent_(level(percent)), muted_(muted) {}

void Volume::louder() {
    muted_ = false;
    percent_ = level(percent_ + kStepPercent);
}

void Volume::quieter() { percent_ = level(percent_ - kStepPercent); }

void Volume::set(int percent) {
    percent_ = level(percent);
    // Tests the clamped level, so set(-5) stores 0 and leaves mute as it was.
    if (percent_ > 0) muted_ = false;
}

float Volume::gain() const {
    if (muted_) return 0.0f;
    const float share = static_cast<float>(percent_) / 100.0f;
    // 50 % gives 0.5 * 0.5 = 0.25.
    return share * share;
}

} // namespace gm
