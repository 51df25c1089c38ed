#include "host/audio/audio_fifo.h"

#include <algorithm>

namespace gm {

AudioFifo::AudioFifo(int channels, size_t capacityFrames, size_t prefillFrames, size_t maxFrames,
                     size_t fadeFrames)
    : channels_(channels), ring_(capacityFrames * static_cast<size_t>(channels)), capacity_(capacityFrames),
      prefill_(std::min(prefillFrames, capacityFrames)), max_(std::min(maxFrames, capacityFrames)),
      fade_(std::max<size_t>(fadeFrames, 1)), fadeOutLeft_(fade_) {}

void AudioFifo::push(const float* samples, size_t frames) {
    const auto ch = static_cast<size_t>(channels_);
    for (size_t f = 0; f < frames && count_ < capacity_; ++f) {
        const size_t at = (read_ + count_) % capacity_;
        std::copy_n(samples + f * ch, ch, &ring_[at * ch]);
        ++count_;
    }
    if (count_ > max_) {
        const size_t drop = count_ - prefill_;
        read_ = (read_ + drop) % capacity_;
        count_ -= drop;
        dropped_ += static_cast<int64_t>(drop);
    }
}

// A linear ramp down to silence: the gain `stepsLeft` steps before its end, over `steps`.
static float rampDown(size_t stepsLeft, size_t steps) {
    return static_cast<float>(stepsLeft) / static_cast<float>(steps);
}

float AudioFifo::fadeGain() {
    float gain = 1.0f;
    if (fadeInLeft_ > 0) {
        gain *= 1.0f - rampDown(fadeInLeft_, fade_);
        --fadeInLeft_;
    }
    if (fadingOut_) {
        gain *= rampDown(fadeOutLeft_, fade_);
        if (fadeOutLeft_ > 0) --fadeOutLeft_;
    }
    if (ending_ && count_ <= fade_) gain *= rampDown(count_ - 1, fade_);
    return gain;
}

size_t AudioFifo::pull(float* out, size_t frames) {
    const auto ch = static_cast<size_t>(channels_);
    size_t fromQueue = 0;
    for (size_t f = 0; f < frames; ++f) {
        float* frame = out + f * ch;
        if (fadingOut_ && !playing_) fadeOutLeft_ = 0; // already silent: nothing to fade
        if (!playing_ && !fadingOut_ && (count_ >= prefill_ || ending_) && count_ > 0) {
            playing_ = true;
            fadeInLeft_ = fade_;
        }
        if (!playing_ || fadedOut()) {
            std::fill_n(frame, ch, 0.0f);
            continue;
        }
        const float gain = fadeGain();
        for (size_t c = 0; c < ch; ++c) frame[c] = ring_[read_ * ch + c] * gain;
        read_ = (read_ + 1) % capacity_;
        ++fromQueue;
        if (--count_ == 0) {
            playing_ = false;
            if (!fadingOut_ && !ending_) ++underruns_;
        }
    }
    return fromQueue;
}

} // namespace gm
