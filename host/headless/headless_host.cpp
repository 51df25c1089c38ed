#include "host/headless/headless_host.h"

#include <algorithm>

namespace gm {

HeadlessHost::HeadlessHost(std::optional<Ticks> until, KeySchedule keys)
    : until_(until), keys_(std::move(keys)) {}

void HeadlessHost::onAudio(std::span<const int16_t> samples) {
    int64_t keep = static_cast<int64_t>(samples.size());
    if (until_) keep = std::clamp<int64_t>(fmSamplesAt(*until_) - samplesReceived_, 0, keep);
    samplesReceived_ += keep;
    if (keep == 0) return;
    for (AudioSink* sink : audioSinks_) sink->onAudio(samples.first(static_cast<size_t>(keep)));
}

void HeadlessHost::onRetrace(const FrameView& frame) {
    if (!beforeStop(frame.time)) return;
    ++framesShown_;
    for (FrameSink* sink : frameSinks_) sink->onFrame(frame);
}

bool HeadlessHost::pollInput(Ticks now, KeyboardController& keyboard) {
    if (!beforeStop(now)) return false;
    keys_.deliverDue(now, keyboard);
    return !keys_.escapePressed();
}

void HeadlessHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (!beforeStop(time)) return;
    for (FmWriteSink* sink : fmSinks_) sink->onFmWrite(time, reg, value);
}

void HeadlessHost::finish(Ticks endTime) {
    if (until_) endTime = std::min(endTime, *until_);
    for (FrameSink* sink : frameSinks_) sink->finish(endTime);
    for (AudioSink* sink : audioSinks_) sink->finish(endTime);
    for (FmWriteSink* sink : fmSinks_) sink->finish(endTime);
}

} // namespace gm
