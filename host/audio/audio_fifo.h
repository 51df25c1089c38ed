// The queue between the show and the sound card's callback, in device frames (interleaved
// float). Playback starts, and starts again after running dry, only once `prefillFrames` are
// queued, with a short fade-in so no click is heard; a queue grown past `maxFrames` (the two
// clocks drifting apart) drops its oldest frames down to the prefill. Leaving fades out over a
// few milliseconds before the device is closed. Once told that no more sound comes, the queue
// plays out what it holds, its last few milliseconds fading, and running dry is then the end
// of the sound rather than an underrun.
// Not thread-safe by itself: the owner holds the audio device's lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gm {

class AudioFifo {
  public:
    AudioFifo(int channels, size_t capacityFrames, size_t prefillFrames, size_t maxFrames, size_t fadeFrames);

    // Appends frames; drops what does not fit.
    void push(const float* samples, size_t frames);
    // Fills `out` with `frames` frames: queued sound, or silence while prefilling or faded out.
    // Returns how many came from the queue.
    size_t pull(float* out, size_t frames);
    void startFadeOut() { fadingOut_ = true; }
    void endOfSound() { ending_ = true; }
    bool fadedOut() const { return fadingOut_ && fadeOutLeft_ == 0; }

    size_t queuedFrames() const { return count_; }
    int64_t underruns() const { return underruns_; }
    int64_t framesDropped() const { return dropped_; }

  private:
    float fadeGain();

    int channels_;
    std::vector<float> ring_;
    size_t capacity_;
    size_t prefill_;
    size_t max_;
    size_t fade_;
    size_t read_ = 0;
    size_t count_ = 0;
    bool playing_ = false;
    size_t fadeInLeft_ = 0;
    bool fadingOut_ = false;
    bool ending_ = false;
    size_t fadeOutLeft_;
    int64_t underruns_ = 0;
    int64_t dropped_ = 0;
};

} // namespace gm
