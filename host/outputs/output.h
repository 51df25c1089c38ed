// The one interface for everything a run writes: PNG frames, sound files, FM captures, the
// video, the progress line. An output gets what the machine shows, plays and writes to the FM
// chip, in show order, and then finish exactly once from its owner; nothing comes after it.
#pragma once

#include <cstdint>
#include <span>

#include "machine/board/clock.h"
#include "machine/machine_host.h"

namespace gm {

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
};

} // namespace gm
