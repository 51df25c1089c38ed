/*
 * Turns the audio callback's reports into a play position: each new buffer settles the one before
 * it into the base, and time since then moves through the new one.
 */
#include "host/audio/audio_clock.h"

#include <algorithm>

namespace gm {

AudioClock::AudioClock(int rateHz, int64_t openedNs, int64_t stallNs)
    : rateHz_(rateHz), stallNs_(stallNs), lastNs_(openedNs) {}

void AudioClock::onBuffer(int64_t wallNs, int64_t bufferFrames, int64_t fromQueue) {
    if (callbacks_ == 0) firstNs_ = wallNs;
    askedBeforeLast_ += lastBuffer_;
    lastBuffer_ = bufferFrames;
    ++callbacks_;
    lastNs_ = wallNs;
    base_ += inFlight_;
    inFlight_ = fromQueue;
}

int64_t AudioClock::positionAt(int64_t wallNs) const {
    if (callbacks_ == 0) return base_;
    // Clamped first: the buffer is played out long before the product could overflow.
    const int64_t elapsedNs = std::clamp<int64_t>(wallNs - lastNs_, 0, 1'000'000'000);
    const int64_t moved = elapsedNs * rateHz_ / 1'000'000'000;
    return base_ + std::min(moved, inFlight_);
}

double AudioClock::measuredRateHz() const {
    if (callbacks_ < 2 || lastNs_ <= firstNs_) return 0.0;
    // The last buffer's time has not passed yet, so it is left out: 480-frame callbacks at 0, 10
    // and 20 ms give 960 frames over 20 ms, 48000 Hz.
    return static_cast<double>(askedBeforeLast_) * 1e9 / static_cast<double>(lastNs_ - firstNs_);
}

} // namespace gm
