// The one interface for everything a run writes: PNG frames, sound files, FM captures, the
// video, the progress line. An output gets what the machine shows, plays and writes to the FM
// chip, in show order, and then finish exactly once from its owner; nothing comes after it.
#pragma once

#include <cstdint>
#include <span>

#include "machine/board/clock.h"
#include "machine/machine_host.h"

namespace gm {

struct FmSnapshot;

// Where the sound before a run's start (--from) begins: the show's sample from which the chip's
// samples are the show's own (the first after the snapshot it was left out to, or power-on's),
// with that snapshot, and the show time at which the outputs start.
struct SoundLead {
    int64_t firstSample = 0;
    const FmSnapshot* chip = nullptr; // null: the chip ran from power-on
    Ticks start = 0;
};

class Output {
  public:
    virtual ~Output() = default;
    // A frame the adapter shows from frame.time on. The first may be the screen at power-on
    // (number 0, time 0), which is on show until the first retrace edge: outputs that list
    // retrace edges (frame files) pass it by, those that show time (the video) take it.
    virtual void onFrame(const FrameView& /*frame*/) {}
    // Mono samples at the FM chip's native rate, in order and without gaps.
    virtual void onAudio(std::span<const int16_t> /*samples*/) {}
    // Each FM channel's signal beside every sample of the onAudio that follows at once, as many
    // frames as it has samples; only in a run whose board taps the channels.
    virtual void onChannelAudio(std::span<const FmChannelFrame> /*frames*/) {}
    // An FM register write at its virtual time.
    virtual void onFmWrite(Ticks /*time*/, uint8_t /*reg*/, uint8_t /*value*/) {}
    // The run is over at endTime: complete what is written. Throws OutputError when that fails.
    virtual void finish(Ticks endTime) = 0;

    // A run that starts later than the show (--from) hands the outputs that filter its sound
    // (the resamplers, the stems' capacitors) the sound before the start, which they do not
    // write, so that what they write from the start is what a run from power-on writes there:
    // onLeadIn once before anything else, then the samples (and, in a run that taps them, the
    // channels before each piece, as onChannelAudio does) from lead.firstSample to the start.
    virtual void onLeadIn(const SoundLead& /*lead*/) {}
    virtual void onLeadAudio(std::span<const int16_t> /*samples*/) {}
    virtual void onLeadChannelAudio(std::span<const FmChannelFrame> /*frames*/) {}
};

} // namespace gm
