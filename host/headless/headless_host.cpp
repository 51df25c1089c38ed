#include "host/headless/headless_host.h"

#include <algorithm>

#include "host/outputs/output_error.h"

namespace gm {

namespace {

ShowPlayerOptions headless(ShowPlayerOptions options) {
    options.keepTrail = false; // a run without moves needs no trail
    return options;
}

} // namespace

HeadlessHost::HeadlessHost(ShowPlayerOptions options) : player_(headless(options)), from_(options.startAt) {}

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

const FmSnapshot* HeadlessHost::start(const PcBoard& board) {
    const RunPlan& plan = player_.beginRun(board);
    heldScreen_ = std::make_unique<VgaState>(board.vga());
    if (from_ == 0) startClip();
    return plan.skipTo;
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
    if (control().until()) end = std::min(end, fmSamplesAt(*control().until()));
    if (end <= begin) return;
    samplesDelivered_ += end - begin;
    const auto kept = samples.subspan(static_cast<size_t>(begin - first), static_cast<size_t>(end - begin));
    forEachOutput([&](Output& output) { output.onAudio(kept); });
}

void HeadlessHost::onRetrace(const FrameView& frame) {
    const EdgeVerdict verdict = player_.atEdge(frame.number, frame.time);
    if (verdict == EdgeVerdict::Past) return;
    if (verdict == EdgeVerdict::Ahead) {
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
    return failures_.empty() && player_.poll(now, keyboard);
}

void HeadlessHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (!control().beforeStop(time)) return;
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
    const Ticks end = std::max<Ticks>(control().endTime(machineEnd) - from_, 0);
    forEachOutput([&](Output& output) { output.finish(end); });
}

} // namespace gm
