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
    heldScreen_ = std::make_unique<VgaState>(powerOn);
    if (from_ == 0) startClip();
}

void HeadlessHost::startClip() {
    if (clipStarted_) return;
    clipStarted_ = true;
    if (heldScreen_) {
        const FrameView screen{0, 0, heldScreen_.get()};
        forEachOutput([&](Output& output) { output.onFrame(screen); });
        heldScreen_.reset();
    }
    for (size_t reg = 0; reg < written_.size(); ++reg) {
        if (!written_[reg]) continue;
        forEachOutput(
            [&](Output& output) { output.onFmWrite(0, static_cast<uint8_t>(reg), registers_[reg]); });
    }
}

void HeadlessHost::onAudio(std::span<const int16_t> samples) {
    // Of these samples, those from the start time to the stop time.
    const int64_t first = samplesSeen_;
    samplesSeen_ += static_cast<int64_t>(samples.size());
    const int64_t begin = std::max(first, fmSamplesAt(from_));
    int64_t end = samplesSeen_;
    if (control_.until()) end = std::min(end, fmSamplesAt(*control_.until()));
    if (end <= begin) return;
    samplesDelivered_ += end - begin;
    const auto kept = samples.subspan(static_cast<size_t>(begin - first), static_cast<size_t>(end - begin));
    forEachOutput([&](Output& output) { output.onAudio(kept); });
}

void HeadlessHost::onRetrace(const FrameView& frame) {
    if (!control_.beforeStop(frame.time)) return;
    if (frame.time < from_) {
        if (heldScreen_)
            *heldScreen_ = *frame.vga;
        else
            heldScreen_ = std::make_unique<VgaState>(*frame.vga);
        return;
    }
    startClip();
    ++framesDelivered_;
    const FrameView shifted{frame.number, frame.time - from_, frame.vga};
    forEachOutput([&](Output& output) { output.onFrame(shifted); });
}

bool HeadlessHost::pollInput(Ticks now, KeyboardController& keyboard) {
    return failures_.empty() && control_.poll(now, keyboard);
}

void HeadlessHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (!control_.beforeStop(time)) return;
    if (time < from_) {
        registers_[reg] = value;
        written_.set(reg);
        return;
    }
    startClip();
    forEachOutput([&](Output& output) { output.onFmWrite(time - from_, reg, value); });
}

void HeadlessHost::finish(Ticks machineEnd) {
    startClip();
    const Ticks end = std::max<Ticks>(control_.endTime(machineEnd) - from_, 0);
    forEachOutput([&](Output& output) { output.finish(end); });
}

} // namespace gm
