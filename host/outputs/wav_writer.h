// The soundtrack as a WAV file: 16-bit PCM, 48 kHz, mono (the chip has one output). The chip's
// native-rate samples are converted with FFmpeg's resampler, in integer arithmetic, so the same
// run gives the same file.
#pragma once

#include <memory>
#include <string>

#include "host/audio/fm_resampler.h"
#include "host/outputs/output.h"
#include "host/outputs/output_file.h"

namespace gm {

inline constexpr int kWavSampleRateHz = 48000;

class WavWriter final : public Output {
  public:
    // Opens the file at once; throws OutputError if it cannot be written.
    explicit WavWriter(const std::string& path);
    ~WavWriter() override;

    void onAudio(std::span<const int16_t> samples) override;
    // Drains the resampler and completes the header.
    void finish(Ticks endTime) override;

    int64_t framesWritten() const { return framesWritten_; }

  private:
    void convert(std::span<const int16_t> samples);
    OutputFile file_;
    FmResampler resampler_;
    int64_t framesWritten_ = 0;
};

} // namespace gm
