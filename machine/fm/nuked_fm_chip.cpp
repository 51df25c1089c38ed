#include "machine/fm/nuked_fm_chip.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace gm {

NukedFmChip::NukedFmChip() : chip_(std::make_unique<_opl3_chip>()) { reset(); }

NukedFmChip::~NukedFmChip() = default;

void NukedFmChip::reset() {
    OPL3_Reset(chip_.get(), kFmSampleRateHz);
    for (const FmRegisterValue& w : kFmPowerOnState) OPL3_WriteReg(chip_.get(), w.reg, w.value);
}

void NukedFmChip::write(uint8_t reg, uint8_t value) { OPL3_WriteReg(chip_.get(), reg, value); }

void NukedFmChip::generate(int16_t* out, size_t count) {
    int16_t frame[2];
    for (size_t i = 0; i < count; ++i) {
        OPL3_Generate(chip_.get(), frame);
        out[i] = frame[0];
    }
}

} // namespace gm
