// What a run's outputs listen to: frames, audio and FM register writes, in show order. A
// headless run plugs in as many as its options ask for (PNG frames, WAV, FM captures, video).
#pragma once

#include <cstdint>
#include <span>

#include "machine/clock.h"
#include "machine/machine_host.h"

namespace gm {

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void onFrame(const FrameView& frame) = 0;
    virtual void finish(Ticks /*endTime*/) {}
};

// Mono samples at the FM chip's native rate, in order and without gaps.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    virtual void onAudio(std::span<const int16_t> samples) = 0;
    virtual void finish(Ticks /*endTime*/) {}
};

class FmWriteSink {
  public:
    virtual ~FmWriteSink() = default;
    virtual void onFmWrite(Ticks time, uint8_t reg, uint8_t value) = 0;
    virtual void finish(Ticks /*endTime*/) {}
};

} // namespace gm
