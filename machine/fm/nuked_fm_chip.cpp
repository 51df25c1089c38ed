#include "machine/fm/nuked_fm_chip.h"

#include <cstddef>
#include <cstring>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace gm {

namespace {

// What a state holds: the chip's address when saved, then its bytes up to the write buffer.
constexpr size_t kStateBytes = offsetof(opl3_chip, writebuf);
constexpr size_t kAddressBytes = sizeof(uintptr_t);

// Moves a pointer saved in a chip that was at `from` to the same place in the chip at `to`;
// false when it pointed elsewhere. A null pointer (a channel without a pair) stays null.
template <class T> bool relocate(T*& pointer, uintptr_t from, const opl3_chip* to) {
    if (pointer == nullptr) return true;
    const auto old = reinterpret_cast<uintptr_t>(pointer);
    if (old < from || old >= from + sizeof(opl3_chip)) return false;
    pointer = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(to) + (old - from));
    return true;
}

bool relocateAll(opl3_chip& chip, uintptr_t from) {
    bool ok = true;
    for (opl3_channel& channel : chip.channel) {
        for (opl3_slot*& slot : channel.slots) ok = ok && relocate(slot, from, &chip);
        ok = ok && relocate(channel.pair, from, &chip) && relocate(channel.chip, from, &chip);
        for (Bit16s*& out : channel.out) ok = ok && relocate(out, from, &chip);
    }
    for (opl3_slot& slot : chip.slot) {
        ok = ok && relocate(slot.channel, from, &chip) && relocate(slot.chip, from, &chip) &&
             relocate(slot.mod, from, &chip) && relocate(slot.trem, from, &chip);
    }
    return ok;
}

} // namespace

NukedFmChip::NukedFmChip() : chip_(std::make_unique<_opl3_chip>()) { reset(); }

NukedFmChip::~NukedFmChip() = default;

void NukedFmChip::reset() {
    OPL3_Reset(chip_.get(), kFmSampleRateHz);
    for (const FmRegisterValue& w : kFmPowerOnState) OPL3_WriteReg(chip_.get(), w.reg, w.value);
}

void NukedFmChip::write(uint8_t reg, uint8_t value) { OPL3_WriteReg(chip_.get(), reg, value); }

bool NukedFmChip::saveState(std::vector<uint8_t>& out) const {
    const auto address = reinterpret_cast<uintptr_t>(chip_.get());
    out.resize(kAddressBytes + kStateBytes);
    std::memcpy(out.data(), &address, kAddressBytes);
    std::memcpy(out.data() + kAddressBytes, chip_.get(), kStateBytes);
    return true;
}

bool NukedFmChip::loadState(std::span<const uint8_t> state) {
    if (state.size() != kAddressBytes + kStateBytes) return false;
    uintptr_t from = 0;
    std::memcpy(&from, state.data(), kAddressBytes);
    auto loaded = std::make_unique<opl3_chip>();
    OPL3_Reset(loaded.get(), kFmSampleRateHz); // an empty write buffer
    std::memcpy(static_cast<void*>(loaded.get()), state.data() + kAddressBytes, kStateBytes);
    if (!relocateAll(*loaded, from)) return false;
    // Moved once more, into this chip's own struct.
    std::memcpy(static_cast<void*>(chip_.get()), loaded.get(), kStateBytes);
    return relocateAll(*chip_, reinterpret_cast<uintptr_t>(loaded.get()));
}

void NukedFmChip::generate(int16_t* out, size_t count) {
    int16_t frame[2];
    for (size_t i = 0; i < count; ++i) {
        OPL3_Generate(chip_.get(), frame);
        out[i] = frame[0];
    }
}

} // namespace gm
