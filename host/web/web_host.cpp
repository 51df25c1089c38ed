#include "host/web/web_host.h"

#include <algorithm>

#include "machine/board/scanout.h"

namespace gm {

WebHost::WebHost(Ticks startAt, ShowControl control, Suspend suspend)
    : startAt_(startAt), control_(std::move(control)), suspend_(suspend), runUntil_(startAt) {}

void WebHost::onAudio(std::span<const int16_t> samples) {
    const int64_t skip =
        std::clamp<int64_t>(firstSample() - samplesSeen_, 0, static_cast<int64_t>(samples.size()));
    samplesSeen_ += static_cast<int64_t>(samples.size());
    for (const int16_t sample : samples.subspan(static_cast<size_t>(skip)))
        audio_.push_back(static_cast<float>(sample) * (1.0F / 32768.0F));
}

void WebHost::onRetrace(const FrameView& frame) {
    if (frame.time >= startAt_) {
        scanOut(frame, frames_.store(frame.number, frame.time));
        latestEdge_ = frame.time;
        latestNumber_ = frame.number;
    }
    if (trail_ != nullptr) trail_->atRetrace(*board_, frame.time);
    if (frame.time >= runUntil_) suspend_();
}

const FrameRing::Slot* WebHost::takeFrame() {
    if (latestNumber_ == 0 || takenNumber_ >= latestNumber_) return nullptr;
    const int64_t oldestHeld = std::max<int64_t>(1, latestNumber_ - FrameRing::kSlots + 1);
    for (int64_t number = std::max(takenNumber_ + 1, oldestHeld); number <= latestNumber_; ++number) {
        takenNumber_ = number;
        if (const FrameRing::Slot* slot = frames_.find(number)) return slot;
    }
    return nullptr;
}

bool WebHost::pollInput(Ticks now, KeyboardController& keyboard) {
    const bool goOn = control_.poll(now, keyboard);
    for (const LiveKey& k : liveKeys_) control_.sendKey(now, keyboard, k.code, k.pressed);
    liveKeys_.clear();
    return goOn && !stopRequested_;
}

} // namespace gm
