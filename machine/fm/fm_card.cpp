/*
 * Keeps the chip in step with virtual time. A data write first renders everything due before it
 * reaches the chip; samples gather in the pending buffer, which goes to the host when full or on
 * flush. While a snapshot is awaited, the same counting and handing out goes on with silence,
 * until atRetrace loads the chip.
 */
#include "machine/fm/fm_card.h"

#include <algorithm>

namespace gm {

void FmCard::plug(FmChip* chip) {
    chip_ = chip != nullptr ? chip : &silentChip_;
    chip_->reset();
    if (tapped_) tapChannels(true);
}

bool FmCard::tapChannels(bool on) {
    // A call with count 0 only asks whether the chip can give its channels, so the null buffers
    // are not touched.
    tapped_ = on && chip_->generateWithChannels(nullptr, nullptr, 0);
    if (tapped_)
        pendingChannels_.assign(state_.pending.size(), FmChannelFrame{});
    else
        pendingChannels_ = {};
    return tapped_ == on;
}

std::optional<uint8_t> FmCard::in(uint16_t port) const {
    if (port == kFmAddressStatus) return kFmIdleStatus;
    return std::nullopt;
}

void FmCard::out(uint16_t port, uint8_t value, Ticks now) {
    if (port == kFmAddressStatus) {
        state_.selectedRegister = value;
    } else if (port == kFmData) {
        renderTo(now);
        if (skipUntil_ == nullptr) chip_->write(state_.selectedRegister, value);
        host_.onFmWrite(now, state_.selectedRegister, value);
    }
}

void FmCard::renderTo(Ticks t) {
    int64_t due = fmSamplesAt(t) - state_.samplesRendered;
    while (due > 0) {
        // Room is never 0 here, since a full buffer is flushed at once; with 4000 of 4096 pending
        // and 300 due, 96 go first, then 204.
        const size_t room = state_.pending.size() - state_.pendingCount;
        const auto n = static_cast<size_t>(std::min<int64_t>(due, static_cast<int64_t>(room)));
        int16_t* const at = state_.pending.data() + state_.pendingCount;
        FmChannelFrame* const channelsAt = tapped_ ? pendingChannels_.data() + state_.pendingCount : nullptr;
        if (skipUntil_ == nullptr) {
            if (tapped_)
                chip_->generateWithChannels(at, channelsAt, n);
            else
                chip_->generate(at, n);
            state_.output.apply(at, n);
        } else {
            std::fill_n(at, n, int16_t{0});
            if (tapped_) std::fill_n(channelsAt, n, FmChannelFrame{});
        }
        state_.pendingCount += n;
        state_.samplesRendered += static_cast<int64_t>(n);
        due -= static_cast<int64_t>(n);
        if (state_.pendingCount == state_.pending.size()) flush();
    }
}

bool FmCard::snapshot(int64_t edge, Ticks time, FmSnapshot& out) const {
    if (skipUntil_ != nullptr || state_.pendingCount != 0 || !chip_->saveState(out.chip)) return false;
    out.edge = edge;
    out.time = time;
    out.output = state_.output;
    return true;
}

bool FmCard::atRetrace(int64_t edge, Ticks time) {
    if (skipUntil_ == nullptr || edge < skipUntil_->edge) return true;
    const FmSnapshot& to = *skipUntil_;
    // Cleared before the checks, so a failed match also ends the skipping, with the silent chip in
    // place.
    skipUntil_ = nullptr;
    if (edge != to.edge || time != to.time || !chip_->loadState(to.chip)) {
        plug(nullptr);
        return false;
    }
    // The capacitor carries on from the snapshot's charge, or the first samples would differ from
    // that run's.
    state_.output = to.output;
    return true;
}

void FmCard::flush() {
    if (state_.pendingCount == 0) return;
    if (tapped_)
        host_.onChannelAudio(std::span<const FmChannelFrame>(pendingChannels_.data(), state_.pendingCount));
    host_.onAudio(std::span<const int16_t>(state_.pending.data(), state_.pendingCount));
    state_.pendingCount = 0;
}

} // namespace gm
