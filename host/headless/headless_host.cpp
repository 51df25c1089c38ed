/*
 * Passes a run's frames, sound and FM writes on to the outputs, cut to the span between the start
 * and stop times and shifted so that the start is time 0. Before the start it only remembers the
 * state: the last screen in heldScreen_ and the register values in registers_. The first event
 * from the start on calls startClip, which hands over that state before the event itself. Sound is
 * cut by counting samples in samplesSeen_ rather than by time stamps. start must come before the
 * events, and finish after them.
 */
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

// A negative start time becomes 0 here, so the tests for from_ == 0 elsewhere cover every run that
// begins at power-on.
HeadlessHost::HeadlessHost(ShowPlayerOptions options)
    : player_(headless(options)), from_(std::max<Ticks>(options.startAt, 0)) {}

template <class Call> void HeadlessHost::forEachOutput(Call call) {
    // The loop takes the slot by reference so that a failure can null it in place, and the output
    // is skipped from then on. Only OutputError is caught; another exception leaves the loop and
    // the later outputs miss the call.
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

const FmSnapshot* HeadlessHost::start(const PcBoard& board, Ticks chipLead) {
    // The player leaves the chip out to a snapshot at least the chip's lead before the start.
    player_.setChipLead(chipLead);
    const RunPlan& plan = player_.beginRun(board);
    heldScreen_ = std::make_unique<VgaState>(board.vga());
    if (from_ == 0) {
        startClip();
        return plan.skipTo;
    }
    const FmSnapshot* skipTo = plan.skipTo;
    // The chip's samples are the show's from the snapshot's edge on.
    leadFrom_ = skipTo != nullptr ? fmSamplesAt(skipTo->time) : 0;
    const SoundLead lead{.firstSample = leadFrom_, .chip = skipTo, .start = from_};
    forEachOutput([&](Output& output) { output.onLeadIn(lead); });
    return skipTo;
}

void HeadlessHost::startClip() {
    if (clipStarted_) return;
    // Four callers may get here first, so the flag lets the opening state out once only.
    clipStarted_ = true;
    if (heldScreen_) {
        const FrameView screen{0, 0, heldScreen_.get()};
        forEachOutput([&](Output& output) { output.onFrame(screen); });
        heldScreen_.reset();
    }
    // Only registers that were written are replayed, a written 0 included. For a register written
    // several times, the last value before the start counts.
    for (size_t reg = 0; reg < written_.size(); ++reg) {
        if (!written_[reg]) continue;
        forEachOutput(
            [&](Output& output) { output.onFmWrite(0, static_cast<uint8_t>(reg), registers_[reg]); });
    }
}

// With 1000 samples seen, a block of 500, the start at sample 1200 and the stop at 1400, this
// gives {200, 200}. A block wholly outside the span gives {0, 0}.
std::pair<size_t, size_t> HeadlessHost::keptOf(size_t count) const {
    const int64_t first = samplesSeen_;
    const int64_t begin = std::max(first, fmSamplesAt(from_));
    int64_t end = first + static_cast<int64_t>(count);
    if (control().until()) end = std::min(end, fmSamplesAt(*control().until()));
    if (end <= begin) return {0, 0};
    return {static_cast<size_t>(begin - first), static_cast<size_t>(end - begin)};
}

std::pair<size_t, size_t> HeadlessHost::leadOf(size_t count) const {
    if (from_ == 0) return {0, 0};
    const int64_t first = samplesSeen_;
    const int64_t begin = std::max(first, leadFrom_);
    const int64_t end = std::min(first + static_cast<int64_t>(count), fmSamplesAt(from_));
    if (end <= begin) return {0, 0};
    return {static_cast<size_t>(begin - first), static_cast<size_t>(end - begin)};
}

void HeadlessHost::onAudio(std::span<const int16_t> samples) {
    const auto [leadAt, leadCount] = leadOf(samples.size());
    const auto [at, count] = keptOf(samples.size());
    // Both ranges are measured from samplesSeen_, so it moves on only after they are taken.
    // onChannelAudio leaves it alone, and therefore has to run before onAudio for the same
    // samples.
    samplesSeen_ += static_cast<int64_t>(samples.size());
    if (leadCount > 0) {
        const auto lead = samples.subspan(leadAt, leadCount);
        forEachOutput([&](Output& output) { output.onLeadAudio(lead); });
    }
    if (count == 0) return;
    samplesDelivered_ += static_cast<int64_t>(count);
    const auto kept = samples.subspan(at, count);
    forEachOutput([&](Output& output) { output.onAudio(kept); });
}

// The channels of the samples onAudio gets next: the same of them are the lead and kept.
void HeadlessHost::onChannelAudio(std::span<const FmChannelFrame> frames) {
    const auto [leadAt, leadCount] = leadOf(frames.size());
    if (leadCount > 0) {
        const auto lead = frames.subspan(leadAt, leadCount);
        forEachOutput([&](Output& output) { output.onLeadChannelAudio(lead); });
    }
    const auto [at, count] = keptOf(frames.size());
    if (count == 0) return;
    const auto kept = frames.subspan(at, count);
    forEachOutput([&](Output& output) { output.onChannelAudio(kept); });
}

void HeadlessHost::onRetrace(const FrameView& frame) {
    const EdgeVerdict verdict = player_.atEdge(frame.number, frame.time);
    if (verdict == EdgeVerdict::Past) return;
    if (verdict == EdgeVerdict::Ahead) {
        // Only the last edge before the start holds the screen on show there: it lies within a
        // frame of the moment the run lands at (two, to spare), and the edges long before go by
        // without a copy of the adapter's memory each.
        if (frame.time + kGraphicsFrameTiming.ticksFor(2) < player_.picturesSeenFrom()) return;
        if (heldScreen_)
            *heldScreen_ = *frame.vga;
        else
            heldScreen_ = std::make_unique<VgaState>(*frame.vga);
        return;
    }
    // This precedes the frame so that the held screen reaches the outputs first, at time 0.
    startClip();
    ++framesDelivered_;
    const FrameView shifted{frame.number, frame.time - from_, frame.vga};
    forEachOutput([&](Output& output) { output.onFrame(shifted); });
}

bool HeadlessHost::pollInput(Ticks now, KeyboardController& keyboard) {
    // After a failure the player is no longer polled, so no further scripted keys are delivered.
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

// A run that ended before its start time still gives the outputs the held screen and registers,
// and a length clamped to 0. An output that fails while finishing is added to failures_ like any
// other.
void HeadlessHost::finish(Ticks machineEnd) {
    startClip();
    const Ticks end = std::max<Ticks>(control().endTime(machineEnd) - from_, 0);
    forEachOutput([&](Output& output) { output.finish(end); });
}

} // namespace gm
