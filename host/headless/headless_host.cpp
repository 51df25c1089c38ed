#include "host/headless/headless_host.h"

#include <algorithm>

#include "host/outputs/output_error.h"

namespace gm {

HeadlessHost::HeadlessHost(ShowControl control) : control_(std::move(control)) {}

template <class Call> void HeadlessHost::forEachOutput(Call call) {
    for (Output*& output : outputs_) {
        if (output == nullptr) continue;
        try {
            call(*output);
        } catch (const OutputError& error) {
            failures_.emplace_back(error.what());
            output = nullptr;
        }
    }
}

void HeadlessHost::start(const VgaState& powerOn) {
    const FrameView screen{0, 0, &powerOn};
    forEachOutput([&](Output& output) { output.onFrame(screen); });
}

void HeadlessHost::onAudio(std::span<const int16_t> samples) {
    int64_t keep = static_cast<int64_t>(samples.size());
    if (control_.until())
        keep = std::clamp<int64_t>(fmSamplesAt(*control_.until()) - samplesDelivered_, 0, keep);
    samplesDelivered_ += keep;
    if (keep == 0) return;
    const auto kept = samples.first(static_cast<size_t>(keep));
    forEachOutput([&](Output& output) { output.onAudio(kept); });
}

void HeadlessHost::onRetrace(const FrameView& frame) {
    if (!control_.beforeStop(frame.time)) return;
    ++framesDelivered_;
    forEachOutput([&](Output& output) { output.onFrame(frame); });
}

bool HeadlessHost::pollInput(Ticks now, KeyboardController& keyboard) {
    return failures_.empty() && control_.poll(now, keyboard);
}

void HeadlessHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (!control_.beforeStop(time)) return;
    forEachOutput([&](Output& output) { output.onFmWrite(time, reg, value); });
}

void HeadlessHost::finish(Ticks machineEnd) {
    const Ticks end = control_.endTime(machineEnd);
    forEachOutput([&](Output& output) { output.finish(end); });
}

} // namespace gm
