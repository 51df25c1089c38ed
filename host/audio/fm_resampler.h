// The one resampler from the FM chip's native rate to an output rate, shared by every audio
// output (the sound card, the WAV file, the video's sound). The chip's rate is exactly
// crystal / 288 (49,715.9 Hz), so the ratio is taken as that exact fraction, not as 49,716 Hz:
// sample n of the output is show time n / rate, also after hours. Its settings are spelled out
// so they never change underneath.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct SwrContext;

namespace gm {

class FmResampler {
  public:
    // Mono, from signed 16-bit FM samples to `outFormat` at `outRateHz`. valid() is false when
    // the library cannot set one up.
    FmResampler(AVSampleFormat outFormat, int outRateHz);
    ~FmResampler();
    FmResampler(const FmResampler&) = delete;
    FmResampler& operator=(const FmResampler&) = delete;

    bool valid() const { return swr_ != nullptr; }
    // Resamples `samples`; an empty span drains what the filter still holds. Gives how many
    // output samples are now in output(), until the next call; negative on a library error.
    int convert(std::span<const int16_t> samples);
    const uint8_t* output() const { return out_.data(); }
    template <typename Sample> const Sample* outputAs() const {
        return reinterpret_cast<const Sample*>(out_.data());
    }

  private:
    SwrContext* swr_ = nullptr;
    size_t bytesPerSample_ = 0;
    std::vector<uint8_t> out_;
};

} // namespace gm
