// The soundtrack as a WAV file: 16-bit PCM, 48 kHz, mono (the chip has one output). The chip's
// native-rate samples are converted with FFmpeg's resampler, in integer arithmetic, so the same
// run gives the same file. A LIST/INFO chunk before the samples carries the title (INAM), the
// artist (IART) and the program (ISFT).
//
// A RIFF file counts its size in 32 bits, which about 12.4 hours of sound outgrow. Every file
// keeps a 28-byte JUNK chunk right after "WAVE"; when the sizes do not fit, the file becomes RF64
// (EBU Tech 3306): that chunk turns into ds64 with the 64-bit sizes, and the 32-bit RIFF and data
// sizes read FFFFFFFFh. Files that fit stay plain WAV, which every reader takes.
#pragma once

#include <memory>
#include <string>

#include "host/audio/fm_resampler.h"
#include "host/outputs/music_tags.h"
#include "host/outputs/output.h"
#include "host/outputs/output_file.h"

namespace gm {

inline constexpr int kWavSampleRateHz = 48000;

class WavWriter final : public Output {
  public:
    // Opens the file at once; throws OutputError if it cannot be written.
    // `largestRiffSize` is the largest RIFF size written as plain WAV (a smaller one for tests).
    explicit WavWriter(const std::string& path, const MusicTags& tags = {},
                       uint64_t largestRiffSize = 0xFFFFFFFF);
    // The same file into `sink` (the page's engine writes it to memory).
    explicit WavWriter(std::unique_ptr<ByteSink> sink, const MusicTags& tags = {},
                       uint64_t largestRiffSize = 0xFFFFFFFF);
    ~WavWriter() override;

    void onAudio(std::span<const int16_t> samples) override;
    // From a later start (--from): the resampler's phase and filter set by the lead, so that the
    // file holds the samples of the run from power-on from the start on.
    void onLeadIn(const SoundLead& lead) override;
    void onLeadAudio(std::span<const int16_t> samples) override { onAudio(samples); }
    // Drains the resampler and completes the header.
    void finish(Ticks endTime) override;
    // Not wanted after all, finished or not: the target stays as it was.
    void discard() { file_->discard(); }

    int64_t framesWritten() const { return framesWritten_; }

  private:
    void convert(std::span<const int16_t> samples);
    std::unique_ptr<ByteSink> file_;
    std::vector<uint8_t> header_; // completed with the sizes at the end
    uint64_t largestRiffSize_;
    FmResampler resampler_;
    int64_t framesWritten_ = 0;
};

} // namespace gm
