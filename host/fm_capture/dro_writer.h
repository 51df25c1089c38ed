// The FM register stream as a DOSBox raw OPL capture, version 2.0: one OPL2, the customary
// codemap of 122 registers, delays in milliseconds computed exactly from the virtual clock
// (short delay code 7Ah, long delay code 7Bh). The capture begins with the chip's power-on
// state. Writes are grouped into bursts as in the VGM capture, so both hold the same times.
// The pairs are kept in memory and written with the header at the end.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "host/fm_capture/fm_write_bursts.h"
#include "host/outputs/output.h"
#include "host/outputs/output_file.h"

namespace gm {

inline constexpr uint8_t kDroShortDelayCode = 0x7A;
inline constexpr uint8_t kDroLongDelayCode = 0x7B;

// Register numbers by codemap index: 01h, 04h, 05h, 08h, BDh; then 20h, 40h, 60h, 80h and E0h
// plus each operator offset; then A0h, B0h and C0h plus each channel.
std::array<uint8_t, 122> droCodemap();

class DroWriter final : public Output {
  public:
    // Opens the file at once; throws OutputError if it cannot be written.
    explicit DroWriter(const std::string& path);
    // The same file into `sink` (the page's engine writes it to memory).
    explicit DroWriter(std::unique_ptr<ByteSink> sink);

    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override;
    void finish(Ticks endTime) override;

    // Writes to a register outside the codemap (the program makes none); they are left out.
    int64_t unmappedWrites() const { return unmapped_; }

  private:
    void delayUntil(int64_t ms);
    std::unique_ptr<ByteSink> file_;
    FmWriteBursts bursts_;
    std::array<int16_t, 256> indexOfRegister_{};
    std::vector<uint8_t> pairs_;
    int64_t msNow_ = 0;
    int64_t unmapped_ = 0;
};

} // namespace gm
