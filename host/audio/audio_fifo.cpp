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
    const size_t fits = std::min(frames, capacity_ - count_);
    for (size_t f = 0; f < fits; ++f) {
        const size_t at = (read_ + count_) % capacity_;
        std::copy_n(samples + f * ch, ch, &ring_[at * ch]);
        ++count_;
    }
    dropped_ += static_cast<int64_t>(frames - fits);
    if (count_ > max_) {
        const size_t drop = count_ - prefill_;
        read_ = (read_ + drop) % capacity_;
        count_ -= drop;
        dropped_ += static_cast<int64_t>(drop);
        cutLeft_ -= std::min(cutLeft_, drop);
    }
}

size_t AudioFifo::cut() {
    // Only sound being heard needs a fade; paused or not yet playing, it just goes.
    const bool heard = playing_ && gate_ > 0.0f && !fadedOut();
    const size_t keep = heard ? std::min(count_, fade_) : 0;
    const size_t drop = count_ - keep;
    count_ = keep;
    cutLeft_ = keep;
    if (keep == 0) playing_ = false;
    ending_ = false; // a sound that was ending is gone; what is pushed next is a new one
    return drop;
}

// A linear ramp down to silence: the gain `stepsLeft` steps before its end, over `steps`.
static float rampDown(size_t stepsLeft, size_t steps) {
    return static_cast<float>(stepsLeft) / static_cast<float>(steps);
}

float AudioFifo::stepTowards(float value, float target) const {
    const float step = 1.0f / static_cast<float>(fade_);
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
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
    if (cutLeft_ > 0) gain *= rampDown(cutLeft_ - 1, fade_);
    if (ending_ && count_ <= fade_) gain *= rampDown(count_ - 1, fade_);
    return gain;
}

size_t AudioFifo::pull(float* out, size_t frames) {
    const auto ch = static_cast<size_t>(channels_);
    size_t fromQueue = 0;
    for (size_t f = 0; f < frames; ++f) {
        float* frame = out + f * ch;
        level_ = stepTowards(level_, levelTarget_);
        if (fadingOut_ && !playing_) fadeOutLeft_ = 0; // already silent: nothing to fade
        if (!playing_ && !fadingOut_ && !paused_ && (count_ >= prefill_ || ending_) && count_ > 0) {
            playing_ = true;
            fadeInLeft_ = fade_;
            gate_ = 1.0f;
        }
        if (playing_) gate_ = stepTowards(gate_, paused_ ? 0.0f : 1.0f);
        // Paused, the queue stands where it is once the sound has faded.
        if (!playing_ || fadedOut() || gate_ == 0.0f) {
            std::fill_n(frame, ch, 0.0f);
            continue;
        }
        const float gain = fadeGain() * gate_ * level_;
        for (size_t c = 0; c < ch; ++c) frame[c] = ring_[read_ * ch + c] * gain;
        read_ = (read_ + 1) % capacity_;
        ++fromQueue;
        --count_;
        if (cutLeft_ > 0) {
            if (--cutLeft_ == 0) playing_ = false; // the sound after the cut waits for its prefill
        } else if (count_ == 0) {
            playing_ = false;
            if (!fadingOut_ && !ending_) ++underruns_;
        }
    }
    return fromQueue;
}

} // namespace gm
