#include "host/web/web_host.h"

#include <algorithm>

#include "machine/scanout.h"

namespace gm {

WebHost::WebHost(Ticks startAt, KeySchedule keys, Suspend suspend)
    : startAt_(startAt), keys_(std::move(keys)), suspend_(suspend), runUntil_(startAt) {}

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
    }
    if (frame.time >= runUntil_) suspend_();
}

bool WebHost::pollInput(Ticks now, KeyboardController& keyboard) {
    keys_.deliverDue(now, keyboard);
    for (const LiveKey& k : liveKeys_) sendKey(keyboard, k.code, k.pressed);
    liveKeys_.clear();
    return !stopRequested_ && !keys_.escapePressed();
}

} // namespace gm
