/*
 * Passes resets, register writes and rendering on to the library's chip, which the constructor
 * also brings to the power-on state.
 */
#include "machine/fm/dosbox_fm_chip.h"

#include <adplug/wemuopl.h>

namespace gm {

DosboxFmChip::DosboxFmChip() : chip_(std::make_unique<CWemuopl>(kFmSampleRateHz, true, false)) { reset(); }

DosboxFmChip::~DosboxFmChip() = default;

void DosboxFmChip::reset() {
    chip_->init();
    for (const FmRegisterValue& w : kFmPowerOnState) chip_->write(w.reg, w.value);
}

void DosboxFmChip::write(uint8_t reg, uint8_t value) { chip_->write(reg, value); }

void DosboxFmChip::generate(int16_t* out, size_t count) {
    // Renders in blocks of at most 512 samples: 1200 become 512, 512 and 176.
    while (count > 0) {
        const size_t n = count < 512 ? count : 512;
        chip_->update(out, static_cast<int>(n));
        out += n;
        count -= n;
    }
}

} // namespace gm
