// Where the sound card stands: the device frames it has played out of the queue, readable at any
// wall time. The device's callback reports each buffer it fills (how many of its frames came
// from the queue, and when); between two callbacks the position moves on at the device's
// nominal rate through the buffer last filled, so it is smooth, never goes back and never
// passes what the device was given. Frames the queue threw away count as played: their time
// has gone by. A device that has not asked for sound for a while has stopped keeping time.
// Pure arithmetic on times passed in; the owner holds the audio device's lock around calls.
#pragma once

#include <cstdint>

namespace gm {

inline constexpr int64_t kAudioStallNs = 250'000'000; // 250 ms without a callback

class AudioClock {
  public:
    // `openedNs`: when the device started; it has until `stallNs` later to ask for its first buffer.
    AudioClock(int rateHz, int64_t openedNs, int64_t stallNs = kAudioStallNs);

    // The callback at `wallNs` filled a buffer of `bufferFrames`, `fromQueue` of them with sound.
    void onBuffer(int64_t wallNs, int64_t bufferFrames, int64_t fromQueue);
    // The queue dropped `frames` unplayed.
    void onSkipped(int64_t frames) { base_ += frames; }

    // Device frames played by `wallNs`.
    int64_t positionAt(int64_t wallNs) const;
    // Whether the device asked for a buffer within the stall limit before `wallNs`.
    bool keepsTime(int64_t wallNs) const { return wallNs - lastNs_ <= stallNs_; }
    // Frames the device asked for per second of wall time, from its first callback to its last;
    // 0 until two callbacks have been seen.
    double measuredRateHz() const;
    int rateHz() const { return rateHz_; }

  private:
    int rateHz_;
    int64_t stallNs_;
    int64_t lastNs_; // the last callback, or the opening before the first
    int64_t firstNs_ = 0;
    int64_t callbacks_ = 0;
    int64_t askedBeforeLast_ = 0; // frames asked for by every callback but the last
    int64_t lastBuffer_ = 0;
    int64_t base_ = 0;     // played before the buffer last filled
    int64_t inFlight_ = 0; // frames from the queue in the buffer last filled
};

} // namespace gm
