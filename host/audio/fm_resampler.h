// The one resampler from the FM chip's native rate to an output rate, shared by every audio
// output (the sound card, the WAV file, the video's sound). The chip's rate is exactly
// crystal / 288 (49,715.9 Hz), so the ratio is taken as that exact fraction, not as 49,716 Hz:
// sample n of the output is show time n / rate, also after hours. Its settings are spelled out
// so they never change underneath.
//
// The filter is a polyphase FIR: each output sample is made of the input samples within a few
// dozen of its own moment, at a phase that the output's index alone sets. So a resampler whose
// input starts later in the show (--from) gives the very samples of one fed from the show's start
// once its phase is that one's: startAt feeds it silence from the last moment before its input
// where the two rates' periods meet (every 14.4 s at 48 kHz), which the output drops, with the
// output before the start; the silence reaches no sample kept as long as the input starts
// kLeadSamples before the start.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "host/audio/resampler_lead.h"
#include "machine/board/clock.h"

struct SwrContext;

namespace gm {

class FmResampler {
  public:
    // The input a resampler needs before the first output sample it keeps (startAt).
    static constexpr int64_t kLeadSamples = kResamplerLeadSamples;

    // Mono, from signed 16-bit FM samples to `outFormat` at `outRateHz`. valid() is false when
    // the library cannot set one up.
    FmResampler(AVSampleFormat outFormat, int outRateHz);
    ~FmResampler();
    FmResampler(const FmResampler&) = delete;
    FmResampler& operator=(const FmResampler&) = delete;

    bool valid() const { return swr_ != nullptr; }
    // Before the first convert: the input starts at the show's chip sample `firstInput` (counted
    // from power-on), and the output is kept from its first sample at or after show time `start`
    // on. That output is the output of a resampler fed from power-on when the input holds the
    // show's samples from kLeadSamples before the start (or from power-on). Input before that
    // is passed by.
    void startAt(int64_t firstInput, Ticks start);
    // Resamples `samples`; an empty span drains what the filter still holds. Gives how many
    // output samples are now in output(), until the next call; negative on a library error.
    int convert(std::span<const int16_t> samples);
    const uint8_t* output() const { return out_.data() + outputAt_; }
    template <typename Sample> const Sample* outputAs() const {
        return reinterpret_cast<const Sample*>(output());
    }

  private:
    int convertAll(std::span<const int16_t> samples);

    SwrContext* swr_ = nullptr;
    int64_t inPeriod_ = 1;  // input samples in which the two rates' periods meet
    int64_t outPeriod_ = 1; // output samples in the same time
    int outRateHz_ = 0;
    size_t bytesPerSample_ = 0;
    std::vector<uint8_t> out_;
    size_t outputAt_ = 0;      // where in out_ the kept output of the last call starts
    int64_t inputToPass_ = 0;  // input samples still to pass by (startAt)
    int64_t outputToDrop_ = 0; // output samples still to drop (startAt)
};

} // namespace gm
