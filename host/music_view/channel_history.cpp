/*
 * Keeps recent frames in a ring addressed by absolute sample index. A frame's slot is its index
 * masked with mask_, which works only because the capacity is a power of two. A slot does not tell
 * which index it holds, so reads check against begin() and end_ first.
 */
#include "host/music_view/channel_history.h"

#include <algorithm>

namespace gm {

namespace {

size_t roundedCapacity(int samples) {
    size_t capacity = 4096;
    while (capacity < static_cast<size_t>(std::max(samples, 1))) capacity *= 2;
    return capacity;
}

} // namespace

ChannelHistory::ChannelHistory(int capacitySamples)
    : frames_(roundedCapacity(capacitySamples)), mask_(static_cast<int64_t>(frames_.size()) - 1) {}

void ChannelHistory::reset(int64_t nextSampleIndex) {
    start_ = nextSampleIndex;
    // The old frames stay in memory, but with both ends equal no index counts as held.
    end_ = nextSampleIndex;
}

void ChannelHistory::push(std::span<const FmChannelFrame> frames) {
    // Only the latest `capacity` frames of a long block can be kept.
    const auto capacity = static_cast<int64_t>(frames_.size());
    const auto count = static_cast<int64_t>(frames.size());
    const int64_t skipped = std::max<int64_t>(count - capacity, 0);
    // Skipped frames still advance end_, so indexes keep matching the stream: 5000 frames into
    // 4096 slots skip 904.
    end_ += skipped;
    for (int64_t i = skipped; i < count; ++i) {
        frames_[static_cast<size_t>(end_ & mask_)] = frames[static_cast<size_t>(i)];
        ++end_;
    }
}

int64_t ChannelHistory::begin() const {
    // start_ is the limit until more frames than the capacity have been pushed since the reset.
    return std::max(start_, end_ - static_cast<int64_t>(frames_.size()));
}

void ChannelHistory::read(int channel, int64_t first, std::span<int32_t> out) const {
    const auto ch = static_cast<size_t>(channel);
    const int64_t held = begin();
    for (size_t i = 0; i < out.size(); ++i) {
        const int64_t index = first + static_cast<int64_t>(i);
        out[i] = index >= held && index < end_ ? frames_[static_cast<size_t>(index & mask_)][ch] : 0;
    }
}

int32_t ChannelHistory::at(int channel, int64_t index) const {
    if (index < begin() || index >= end_) return 0;
    return frames_[static_cast<size_t>(index & mask_)][static_cast<size_t>(channel)];
}

} // namespace gm
