// The queue between the show and the sound card's callback, in device frames (interleaved
// float). Playback starts, and starts again after running dry, only once `prefillFrames` are
// queued, with a short fade-in so no click is heard; a queue grown past `maxFrames` (the two
// clocks drifting apart) drops its oldest frames down to the prefill. Leaving fades out over a
// few milliseconds before the device is closed. Once told that no more sound comes, the queue
// plays out what it holds, its last few milliseconds fading, and running dry is then the end
// of the sound rather than an underrun.
//
// The viewer's controls act here, on the way to the card, and never on the frames queued:
// a pause fades the sound out over the fade's length and then holds the rest of the queue
// where it is, a resume fades in from the next frame on; the level (volume, mute) moves to a
// new value over at most the fade's length; a cut (a seek) fades out what plays and drops the
// rest, and the sound pushed after it starts as from an empty queue.
// Not thread-safe by itself: the owner holds the audio device's lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gm {

class AudioFifo {
  public:
    AudioFifo(int channels, size_t capacityFrames, size_t prefillFrames, size_t maxFrames, size_t fadeFrames);

    // Appends frames; what does not fit is dropped (counted with framesDropped).
    void push(const float* samples, size_t frames);
    // Fills `out` with `frames` frames: queued sound, or silence while prefilling, paused or
    // faded out. Returns how many came from the queue.
    size_t pull(float* out, size_t frames);
    void startFadeOut() { fadingOut_ = true; }
    void endOfSound() { ending_ = true; }
    bool fadedOut() const { return fadingOut_ && fadeOutLeft_ == 0; }

    // Pauses (true) or resumes (false) the sound, fading either way.
    void setPaused(bool paused) { paused_ = paused; }
    // The gain the sound plays at, from 0 to 1.
    void setLevel(float level) { levelTarget_ = level; }
    // Fades out what plays over the fade's length (what is queued of it, if less) and drops
    // the rest; gives how many frames it dropped (not counted with framesDropped, which are
    // the queue's own). Running dry after it is no underrun.
    size_t cut();

    size_t queuedFrames() const { return count_; }
    int64_t underruns() const { return underruns_; }
    int64_t framesDropped() const { return dropped_; }

  private:
    float fadeGain();
    // One fade step of `value` towards `target`.
    float stepTowards(float value, float target) const;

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
    size_t cutLeft_ = 0; // frames still to play of the sound that was cut, fading out
    bool paused_ = false;
    float gate_ = 1.0f; // 1 playing, 0 paused, in between while fading
    float level_ = 1.0f;
    float levelTarget_ = 1.0f;
    int64_t underruns_ = 0;
    int64_t dropped_ = 0;
};

} // namespace gm
