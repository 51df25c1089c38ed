#include "machine/fm/nuked_fm_chip.h"

#include <array>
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

// The chip adds its channels into the left mix halfway through a step: after it has computed
// slots 0 to 14 and before slots 15 to 17, the carriers of channels 6 to 8 (in rhythm mode the
// bass drum's, the snare's and the cymbal's). Those three count into the mix with their outputs
// of the step before.
constexpr size_t kFirstLateSlot = 15;
constexpr size_t kLateSlots = 3;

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

// Each channel's signal is what the chip adds into the left mix for it: its four operator
// outputs summed in 16 bits, masked by its left output enable. The outputs are read after the
// step, except those of the slots the chip computes after the mix, which are taken before it.
bool NukedFmChip::generateWithChannels(int16_t* mix, FmChannelFrame* channels, size_t count) {
    opl3_chip& chip = *chip_;
    // Where each channel's outputs are read from; no write comes between the steps of one call.
    std::array<Bit16s, kLateSlots> late{};
    std::array<std::array<const Bit16s*, 4>, kFmChannels> sources{};
    for (size_t c = 0; c < sources.size(); ++c) {
        for (size_t j = 0; j < sources[c].size(); ++j) {
            const Bit16s* out = chip.channel[c].out[j];
            for (size_t k = 0; k < kLateSlots; ++k)
                if (out == &chip.slot[kFirstLateSlot + k].out) out = &late[k];
            sources[c][j] = out;
        }
    }
    int16_t frame[2];
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < kLateSlots; ++k) late[k] = chip.slot[kFirstLateSlot + k].out;
        OPL3_Generate(&chip, frame);
        mix[i] = frame[0];
        for (size_t c = 0; c < sources.size(); ++c) {
            Bit16s sum = 0;
            for (const Bit16s* out : sources[c]) sum = static_cast<Bit16s>(sum + *out);
            channels[i][c] = static_cast<Bit16s>(sum & chip.channel[c].cha);
        }
    }
    return true;
}

} // namespace gm
