// The latest samples of the FM chip's nine channel signals, as they were made: a ring of
// FmChannelFrames of fixed capacity, filled in order without gaps and read back by absolute
// sample index, so that a host can ask for the samples that are being heard now even when it
// has already pushed some that come later.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "machine/fm/fm_chip.h"

namespace gm {

// About 330 ms at the chip's rate: what the scopes look at (some 80 ms) plus a sound card's
// latency.
inline constexpr int kDefaultHistorySamples = 16384;

class ChannelHistory {
  public:
    // Holds the latest `capacitySamples` frames (rounded up to a power of two, at least 4096).
    explicit ChannelHistory(int capacitySamples = kDefaultHistorySamples);

    // Forgets every sample: the next one pushed has index `nextSampleIndex` (a new run, or a
    // run that goes on from a moment sought).
    void reset(int64_t nextSampleIndex = 0);
    // The next frames of the stream, in order; no allocation.
    void push(std::span<const FmChannelFrame> frames);

    // One past the newest sample pushed, and the oldest index still held.
    int64_t end() const { return end_; }
    int64_t begin() const;
    int capacity() const { return static_cast<int>(frames_.size()); }

    // Channel `channel`'s samples from index `first` on, into `out`; 0 for samples not held
    // (before the oldest kept, at or after end()).
    void read(int channel, int64_t first, std::span<int32_t> out) const;
    int32_t at(int channel, int64_t index) const;

  private:
    std::vector<FmChannelFrame> frames_;
    int64_t mask_ = 0;
    int64_t start_ = 0; // the index of the first sample pushed since the reset
    int64_t end_ = 0;
};

} // namespace gm
