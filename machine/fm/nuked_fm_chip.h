// The default FM core: the Nuked OPL3 emulation exported by the AdPlug library, run in its
// OPL2-compatible mode at the chip's native rate. With the OPL3 "new" bit clear every channel
// goes to both outputs, so the left output is the mono signal.
// Quirk: it ignores register 01h and always honours the waveform registers.
// It gives each channel's signal beside the mix: the nine channels of the OPL2 mode are all
// that sound (the second register set is never written), so they sum to the mix.
// Its state is one struct whose slots and channels point at each other: a saved state is the
// struct up to its buffer of delayed writes (which this chip never uses) and the address it
// had, so that loading it into another chip moves every pointer along.
#pragma once

#include <memory>

#include "machine/fm/fm_chip.h"

struct _opl3_chip;

namespace gm {

class NukedFmChip final : public FmChip {
  public:
    NukedFmChip();
    ~NukedFmChip() override;
    void reset() override;
    void write(uint8_t reg, uint8_t value) override;
    void generate(int16_t* out, size_t count) override;
    bool generateWithChannels(int16_t* mix, FmChannelFrame* channels, size_t count) override;
    bool saveState(std::vector<uint8_t>& out) const override;
    bool loadState(std::span<const uint8_t> state) override;

  private:
    std::unique_ptr<_opl3_chip> chip_;
};

} // namespace gm
