// Which stretch of a channel's recent signal its scope draws, frame after frame, so that a held
// note stands still and a new pitch is followed within a few frames; the window's place never
// goes back, and it ends with the sound heard or before.
//
// With the chip's registers (channel_phases.h): a pitch that stays the same over the latest
// window is held at one phase of its base period, chosen once a whole window of it is heard
// (where the window then best matches the wave drawn before, with a rising edge at its middle):
// each frame the window's middle is the latest moment at that phase, to a 65536th of a sample,
// so a held note's wave is drawn the same every frame, whatever its period in samples. A pitch
// that changes under the window (an arpeggio, a slide, a new note coming in) or a voice that
// feeds back into itself (its wave drifts against the cycle) is placed where its window is most
// like the window drawn before (their correlation, on every fourth moment and then at each one
// near the best; a later one preferred a little), over a period or 28 ms back, whichever is
// longer, and once a note fills a window never before the note.
//
// Without them (or for the drums of rhythm mode), from the latest 80 ms or so: the mean
// removed and the level normalised, the period found by autocorrelation (normalised, on the
// signal averaged over 4 samples, then refined on the signal itself), then, among the moments of
// the last period before the newest one a window fits, the one whose window best matches the
// wave drawn before (a memory, each frame half old and half new; forgotten when the pitch
// changes) with a rising edge at its middle, found on every fourth moment and then followed
// uphill a moment at a time. A quiet channel, or one without a clear period, is drawn
// unshifted, ending with the sound heard. Integer arithmetic but for the level's normalisation
// and the likenesses (single IEEE operations in a fixed order).
#pragma once

#include <cstdint>
#include <vector>

#include "host/music_view/channel_history.h"
#include "host/music_view/channel_phases.h"
#include "host/music_view/scope_scale.h"
#include "host/music_view/scope_style.h"

namespace gm {

// A window of `ms` (scope_style.h) in samples, a multiple of 8 (so that half a window is whole
// averaged samples).
inline constexpr int scopeWindowSamples(int ms) { return (ms * kFmSampleRateHz / 1000 + 4) / 8 * 8; }
inline constexpr int kScopeWindowSamples = scopeWindowSamples(kDefaultScopeWindowMs); // 1992
inline constexpr int kScopeMaxPeriodSamples = 2048; // the longest period followed (about 24 Hz)
inline constexpr int32_t kScopeQuietPeak = 32;      // below this the channel counts as silent

struct ScopeWindow {
    int64_t first = 0;         // the window drawn: [first, first + samples)
    int32_t firstFraction = 0; // and a fraction of a sample later, in 1/65536
    int32_t samples = kScopeWindowSamples;

    int32_t mean = 0;                   // its average level, drawn on the centre line
    int32_t scale = ScopeScale::kFloor; // the level drawn at the panel's edge
    int32_t periodSamples = 0;          // the period found, 0 when none (silence, noise, too low)
    bool silent = true;
    bool byPhase = false; // held at one phase of the chip's cycle
};

class ScopeTrigger {
  public:
    // Windows of `windowSamples` (scopeWindowSamples).
    explicit ScopeTrigger(int windowSamples = kScopeWindowSamples);

    // Forgets the memory and the window's place: a new run.
    void reset();
    // The window of channel `channel` to draw when the samples before `heardEnd` have been
    // heard (taken as at most history.end()), by the chip's `phases` where there are some. Asked
    // again for the same moment, the same window.
    const ScopeWindow& follow(const ChannelHistory& history, int channel, int64_t heardEnd,
                              const ChannelPhases* phases = nullptr);
    const ScopeWindow& window() const { return window_; }

  private:
    // raw_ less `mean`, scaled so that `peak` is kNormalPeak, into normal_ and averaged_ with their
    // sums; or into normal_ alone over region offsets [from, to).
    void normalise(int32_t mean, int32_t peak);
    void normalise(int32_t mean, int32_t peak, int64_t from, int64_t to);
    // The whole region normalised by the latest window's level, once a frame.
    void normaliseRegion();
    // A steady pitch held at one phase of its cycle: the window's middle, false where the pitch
    // is not steady over the latest window.
    bool holdPhase(const ChannelPhases& phases, int channel, int64_t newest, int64_t periodQ16,
                   int64_t& middleQ16);
    // Any other wave, by its likeness to the wave drawn before (with the chip's period, or one by
    // autocorrelation): the window's middle.
    int64_t byLikeness(const ChannelPhases* phases, int channel, int64_t newest, int64_t periodQ16);
    // The period by autocorrelation, or the chip's (`chipPeriod` samples, 0 for none).
    void findPeriod(int32_t chipPeriod);
    // The normalised likeness of the newest 1024 samples to those `lag` earlier.
    double fullLikeness(int lag) const;
    int64_t search(int64_t lo, int64_t hi) const;
    // The likeness of the normalised signal around region offset `u` to the memory.
    int64_t memoryScore(int64_t u) const;
    // Of the moments in [lo, hi], the one whose window is most like the window drawn last.
    int64_t bestMatch(int64_t lo, int64_t hi) const;
    // The window about `middle` as the one drawn last.
    void keepDrawn(int64_t middle);
    void remember(int64_t trigger);

    ScopeWindow window_{};
    int windowSamples_ = kScopeWindowSamples;
    int halfWindow_ = kScopeWindowSamples / 2;
    int region_ = 0; // the samples one frame looks at: the latest window and more before it
    int32_t latestMean_ = 0, latestPeak_ = 0; // the latest window's level, this frame
    bool normalised_ = false;                 // the region is normalised this frame
    ScopeScale scale_{};
    int64_t regionStart_ = 0;
    int64_t lastEnd_ = 0;        // the aligned end asked for last
    int64_t lastTrigger_ = 0;    // the window's middle drawn last, in whole samples rounded up
    int64_t lastTriggerQ16_ = 0; // the same in 1/65536 of a sample
    bool haveEnd_ = false;
    bool haveTrigger_ = false;
    bool haveMemory_ = false;
    int32_t periodSamples_ = 0;
    int64_t lockedSince_ = -1; // the steady pitch held at heldPhase_: its first sample
    int64_t heldPhase_ = 0;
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
    std::vector<int16_t> drawn_;          // the window drawn last, as normal_ had it
    std::vector<int16_t> drawnAveraged_;  // the same averaged over 4
    bool haveDrawn_ = false;
};

} // namespace gm
