/*
 * Turns instruments, notes and volumes into register writes for one channel. Operator registers
 * are addressed through the channel's entry in the slot table, the others through the channel
 * number itself. setVolume takes its levels from the instrument recorded in the channel's state,
 * which loadInstrument does not set, so a caller records the number itself before asking for a
 * volume.
 */
#include "sound/voice_control.h"

#include <algorithm>

namespace gm {

namespace {

int16_t slotOf(const OperatorSlotTable& slots, int16_t channel) {
    return slots[static_cast<size_t>(channel)];
}

int16_t reg(int16_t base, int16_t offset) { return static_cast<int16_t>(base + offset); }

} // namespace

void loadInstrument(Machine& machine, const OperatorSlotTable& slots, int16_t channel,
                    const Instrument& instrument) {
    const int16_t s = slotOf(slots, channel);
    const int16_t c = static_cast<int16_t>(s + kCarrierOffset);
    // The registers stand in the order of the instrument's values 0 to 9, modulator before
    // carrier; changing one order without the other sends values to the wrong register.
    const int16_t registers[10] = {reg(kRegCharacteristic, s), reg(kRegCharacteristic, c),
                                   reg(kRegLevel, s),          reg(kRegLevel, c),
                                   reg(kRegAttackDecay, s),    reg(kRegAttackDecay, c),
                                   reg(kRegSustainRelease, s), reg(kRegSustainRelease, c),
                                   reg(kRegWaveform, s),       reg(kRegWaveform, c)};
    for (size_t k = 0; k < 10; ++k) machine.oplWrite(registers[k], instrument[k]);
    machine.oplWrite(reg(kRegFeedbackConnection, channel), instrument[10]);
}

void noteOn(Machine& machine, int16_t channel, int16_t fnum, int16_t octave) {
    // The low byte goes first, so the pitch is in place when the key-on bit arrives. F-number 343
    // at octave 2 sends 57h, then 1 | 8 | 20h = 29h.
    machine.oplWrite(reg(kRegFNumberLow, channel), static_cast<int16_t>(fnum & 0xFF));
    machine.oplWrite(reg(kRegKeyOnBlock, channel),
                     static_cast<int16_t>((fnum / 256) | (octave * 4) | kKeyOnBit));
}

void keyOff(Machine& machine, int16_t channel) { machine.oplWrite(reg(kRegKeyOnBlock, channel), 0); }

int16_t scaledLevel(int16_t levelByte, int16_t volume) {
    const int keyScale = levelByte & 0xC0;
    const int attenuation = levelByte & 0x3F;
    // Attenuation 16 at volume 32 gives 64 - 48 * 32 / 64 = 40. Attenuation 63 at volume 2 gives
    // 64, which without the cap would run into the key-scale bits.
    const int scaled = kFullVolume - ((kFullVolume - attenuation) * volume) / kFullVolume;
    return static_cast<int16_t>(keyScale | std::min(scaled, 63));
}

void setVolume(Machine& machine, const OperatorSlotTable& slots, const Song& song, ChannelStates& channels,
               int16_t channel, int16_t volume) {
    const int16_t v = std::clamp(volume, kLeastVolume, kFullVolume);
    ChannelState& state = channels[static_cast<size_t>(channel)];
    // Keeps a recorded number outside the table from being used as an index.
    const bool known = state.instrument >= 0 && state.instrument < kInstrumentCount;
    const Instrument& instrument = song.instrumentTable[known ? static_cast<size_t>(state.instrument) : 0];
    const int16_t s = slotOf(slots, channel);
    machine.oplWrite(reg(kRegLevel, s), scaledLevel(instrument[2], v));
    machine.oplWrite(reg(kRegLevel, static_cast<int16_t>(s + kCarrierOffset)), scaledLevel(instrument[3], v));
    state.volume = v;
}

} // namespace gm
