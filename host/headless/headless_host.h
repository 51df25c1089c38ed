// The headless host: no window, no audio device; the show runs as fast as the machine can
// compute it. Scripted keys reach the keyboard at their show times, and every frame, audio
// sample and FM write goes to the outputs plugged in (PNG frames, sound files, captures).
//
// With a stop time the show ends at the first retrace edge at or after it; the outputs get
// exactly what lies before it: the frames shown before that time, the samples rendered before
// it and the FM writes made before it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/common/key_schedule.h"
#include "host/outputs/output_sinks.h"
#include "machine/machine_host.h"

namespace gm {

class HeadlessHost : public MachineHost {
  public:
    explicit HeadlessHost(std::optional<Ticks> until = std::nullopt, KeySchedule keys = {});

    // The outputs; they must outlive the run.
    void addFrameSink(FrameSink& sink) { frameSinks_.push_back(&sink); }
    void addAudioSink(AudioSink& sink) { audioSinks_.push_back(&sink); }
    void addFmWriteSink(FmWriteSink& sink) { fmSinks_.push_back(&sink); }

    void onAudio(std::span<const int16_t> samples) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override;

    // Tells every output the run is over; `endTime` is the machine's clock at the end (the stop
    // time, when it came first).
    void finish(Ticks endTime);

    int64_t framesShown() const { return framesShown_; }
    int64_t samplesReceived() const { return samplesReceived_; }

  private:
    bool beforeStop(Ticks t) const { return !until_ || t < *until_; }

    std::optional<Ticks> until_;
    KeySchedule keys_;
    std::vector<FrameSink*> frameSinks_;
    std::vector<AudioSink*> audioSinks_;
    std::vector<FmWriteSink*> fmSinks_;
    int64_t framesShown_ = 0;
    int64_t samplesReceived_ = 0;
};

} // namespace gm
