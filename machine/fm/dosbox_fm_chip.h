// The alternative FM core: the DOSBox-derived emulation exported by the AdPlug library (its
// CWemuopl chip, none of the library's players), mono, 16-bit, at the chip's native rate.
// Quirk: like a real YM3812 it honours the waveform registers only while 01h bit 5 is set,
// which the power-on state provides.
// It cannot give each channel's signal: the library adds the channels into one buffer as it
// computes them and keeps nothing of each.
#pragma once

#include <memory>

#include "machine/fm/fm_chip.h"

class CWemuopl;

namespace gm {

class DosboxFmChip final : public FmChip {
  public:
    DosboxFmChip();
    ~DosboxFmChip() override;
    void reset() override;
    void write(uint8_t reg, uint8_t value) override;
    void generate(int16_t* out, size_t count) override;

  private:
    std::unique_ptr<CWemuopl> chip_;
};

} // namespace gm
