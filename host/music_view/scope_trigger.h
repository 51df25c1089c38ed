// Which stretch of a channel's recent signal its scope draws, frame after frame, so that a held
// note stands still and a new pitch is followed within a few frames. From the latest 82 ms of
// the channel: the mean removed and the level normalised, the period found by autocorrelation
// (normalised, on the signal averaged over 4 samples, then refined on the signal itself), then,
// among the moments of the last period before the newest one a window fits, the one whose window
// best matches the wave drawn before (a memory, each frame half old and half new; forgotten when
// the pitch changes) with a rising edge at its middle, found on every fourth moment and then
// followed uphill a moment at a time; the window's place never goes back. A quiet channel, or
// one without a clear period, is drawn unshifted, ending with the sound heard. Integer
// arithmetic but for the level's normalisation and the period's likeness (single IEEE
// operations in a fixed order).
#pragma once

#include <cstdint>
#include <vector>

#include "host/music_view/channel_history.h"
#include "host/music_view/scope_scale.h"

namespace gm {

inline constexpr int kScopeWindowSamples = 2048;    // drawn: about 41 ms
inline constexpr int kScopeMaxPeriodSamples = 2048; // the longest period followed (about 24 Hz)
inline constexpr int32_t kScopeQuietPeak = 32;      // below this the channel counts as silent

struct ScopeWindow {
    int64_t first = 0;                  // the window drawn: [first, first + kScopeWindowSamples)
    int32_t mean = 0;                   // its average level, drawn on the centre line
    int32_t scale = ScopeScale::kFloor; // the level drawn at the panel's edge
    int32_t periodSamples = 0;          // the period found, 0 when none (silence, noise, too low)
    bool silent = true;
};

class ScopeTrigger {
  public:
    ScopeTrigger();

    // Forgets the memory and the window's place: a new run.
    void reset();
    // The window of channel `channel` to draw when the samples before `heardEnd` have been
    // heard (taken as at most history.end()). Asked again for the same moment, the same window.
    const ScopeWindow& follow(const ChannelHistory& history, int channel, int64_t heardEnd);
    const ScopeWindow& window() const { return window_; }

  private:
    void findPeriod();
    // The normalised likeness of the newest 1024 samples to those `lag` earlier.
    double fullLikeness(int lag) const;
    int64_t search(int64_t lo, int64_t hi) const;
    // The likeness of the normalised signal around region offset `u` to the memory.
    int64_t memoryScore(int64_t u) const;
    void remember(int64_t trigger);

    ScopeWindow window_{};
    ScopeScale scale_{};
    int64_t regionStart_ = 0;
    int64_t lastEnd_ = 0; // the aligned end asked for last
    int64_t lastTrigger_ = 0;
    bool haveEnd_ = false;
    bool haveTrigger_ = false;
    bool haveMemory_ = false;
    int32_t periodSamples_ = 0;
    int edgeHalfWidth_ = 0; // in averaged samples

    // Scratch and memory, allocated once.
    std::vector<int32_t> raw_;        // the region as read
    std::vector<int16_t> normal_;     // mean removed, normalised to +-1024
    std::vector<int16_t> averaged_;   // normal_ averaged over 4 samples
    std::vector<int32_t> normalSums_; // prefix sums of normal_
    std::vector<int32_t> averagedSums_;
    std::vector<int64_t> averagedSquareSums_;
    std::vector<double> likeness_;        // normalised autocorrelation by lag
    std::vector<int16_t> memory_;         // the wave drawn, central 1024 samples
    std::vector<int16_t> memoryAveraged_; // the same averaged over 4
};

} // namespace gm
