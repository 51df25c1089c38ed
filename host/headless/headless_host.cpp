#include "host/headless/headless_host.h"

#include <algorithm>

namespace gm {

HeadlessHost::HeadlessHost(ShowControl control) : control_(std::move(control)) {}

void HeadlessHost::start(const VgaState& powerOn) {
    const FrameView screen{0, 0, &powerOn};
    for (Output* output : outputs_) output->onFrame(screen);
}

void HeadlessHost::onAudio(std::span<const int16_t> samples) {
    int64_t keep = static_cast<int64_t>(samples.size());
    if (control_.until())
        keep = std::clamp<int64_t>(fmSamplesAt(*control_.until()) - samplesDelivered_, 0, keep);
    samplesDelivered_ += keep;
    if (keep == 0) return;
    for (Output* output : outputs_) output->onAudio(samples.first(static_cast<size_t>(keep)));
}

void HeadlessHost::onRetrace(const FrameView& frame) {
    if (!control_.beforeStop(frame.time)) return;
    ++framesDelivered_;
    for (Output* output : outputs_) output->onFrame(frame);
}

bool HeadlessHost::pollInput(Ticks now, KeyboardController& keyboard) { return control_.poll(now, keyboard); }

void HeadlessHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (!control_.beforeStop(time)) return;
    for (Output* output : outputs_) output->onFmWrite(time, reg, value);
}

void HeadlessHost::finish(Ticks machineEnd) {
    const Ticks end = control_.endTime(machineEnd);
    for (Output* output : outputs_) output->finish(end);
}

} // namespace gm
