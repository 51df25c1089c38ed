// The FM register stream as a VGM 1.71 file for one YM3812: each write as command 5Ah, waits in
// 44.1 kHz samples computed exactly from the virtual clock, a GD3 tag with the title, the author
// and the date of the music tags. The
// capture begins with the chip's power-on state at time 0; waits are kept at 40 samples or more
// (writes grouped into bursts, long waits split evenly), which common players need.
#pragma once

#include <memory>
#include <string>

#include "host/fm_capture/fm_write_bursts.h"
#include "host/outputs/music_tags.h"
#include "host/outputs/output.h"
#include "host/outputs/output_file.h"

namespace gm {

inline constexpr int64_t kVgmSampleRateHz = 44100;
inline constexpr uint32_t kYm3812ClockHz = 3579545;

class VgmWriter final : public Output {
  public:
    // Opens the file at once; throws OutputError if it cannot be written.
    explicit VgmWriter(const std::string& path, MusicTags tags = {});
    // The same file into `sink` (the page's engine writes it to memory).
    explicit VgmWriter(std::unique_ptr<ByteSink> sink, MusicTags tags = {});

    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override;
    // Waits up to the end of the show, ends the data, adds the GD3 tag, completes the header.
    void finish(Ticks endTime) override;

  private:
    void waitUntil(int64_t sample);
    void flush();
    std::unique_ptr<ByteSink> file_;
    MusicTags tags_;
    FmWriteBursts bursts_;
    std::vector<uint8_t> pending_;
    int64_t sampleNow_ = 0;
};

} // namespace gm
