/*
 * Sorts what the running show produces by the player's verdict on each retrace edge. Samples pile
 * up in audio_ and frames in frames_ until the worker collects them, while the chip's signals go
 * straight to the music view if one is set.
 */
#include "host/web/web_host.h"

#include <algorithm>

#include "machine/board/scanout.h"

namespace gm {

WebHost::WebHost(ShowPlayer& player, Suspend suspend) : player_(player), suspend_(suspend) {}

void WebHost::onAudio(std::span<const int16_t> samples) {
    if (!player_.hears()) return;
    for (const int16_t sample : samples) audio_.push_back(static_cast<float>(sample) * (1.0F / 32768.0F));
}

void WebHost::onChannelAudio(std::span<const FmChannelFrame> frames) {
    if (music_ != nullptr) music_->push(frames);
}

void WebHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (music_ != nullptr) music_->chipWrite(fmSamplesAt(time), reg, value);
}

void WebHost::onRetrace(const FrameView& frame) {
    const EdgeVerdict verdict = player_.atEdge(frame.number, frame.time);
    // Past edges return before the suspend test, so the run goes through them without a pause.
    if (verdict == EdgeVerdict::Past) return;
    if (music_ != nullptr) music_->atEdge(verdict != EdgeVerdict::Ahead);
    if (verdict != EdgeVerdict::Ahead) {
        scanOut(frame, frames_.store(frame.number, frame.time));
        latestNumber_ = frame.number;
    }
    // suspend_ returns only when the show is resumed, so the frame and landedAt_ must be in place
    // before it.
    if (verdict == EdgeVerdict::Lands) landedAt_ = frame.time;
    // The worker hears of a landing at once: the frame goes up before more is computed.
    if (verdict == EdgeVerdict::Lands || frame.time >= runUntil_) suspend_();
}

const FrameRing::Slot* WebHost::takeFrame() {
    if (latestNumber_ == 0 || takenNumber_ >= latestNumber_) return nullptr;
    // With 4 slots and latest frame 10, for example, the search starts no earlier than 7.
    const int64_t oldestHeld = std::max<int64_t>(1, latestNumber_ - FrameRing::kSlots + 1);
    for (int64_t number = std::max(takenNumber_ + 1, oldestHeld); number <= latestNumber_; ++number) {
        // Marked before the lookup, so a number with no stored frame is skipped for good.
        takenNumber_ = number;
        if (const FrameRing::Slot* slot = frames_.find(number)) return slot;
    }
    return nullptr;
}

bool WebHost::pollInput(Ticks now, KeyboardController& keyboard) {
    return player_.poll(now, keyboard) && !stopRequested_;
}

} // namespace gm
