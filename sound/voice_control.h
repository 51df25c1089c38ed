// The OPL2 register layout of one melodic channel: which two operators belong to it, which
// register takes which instrument value, how a note becomes F-number and block, and how a
// volume scales the operators' levels. Every write goes through Machine::oplWrite.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "sound/song.h"

namespace gm {

inline constexpr int kChannels = 9;

using OperatorSlotTable = std::array<int16_t, kChannels>;
using FNumberTable = std::array<int16_t, 12>;

// Register bases; a channel adds its modulator offset s (carrier s + 3) or its own number.
inline constexpr int16_t kRegCharacteristic = 0x20;
inline constexpr int16_t kRegLevel = 0x40;
inline constexpr int16_t kRegAttackDecay = 0x60;
inline constexpr int16_t kRegSustainRelease = 0x80;
inline constexpr int16_t kRegFNumberLow = 0xA0;
inline constexpr int16_t kRegKeyOnBlock = 0xB0;
inline constexpr int16_t kRegFeedbackConnection = 0xC0;
inline constexpr int16_t kRegWaveform = 0xE0;
inline constexpr int16_t kCarrierOffset = 3;
inline constexpr int16_t kKeyOnBit = 0x20;
inline constexpr int16_t kFullVolume = 64;
inline constexpr int16_t kLeastVolume = 2;

// What the player keeps for each channel.
struct ChannelState {
    int16_t instrument = 0; // last loaded, 0 until the first load
    int16_t volume = 0;     // last applied, 2 to 64; 0 until the first setVolume
    int16_t note = 0;
    int16_t octave = 0;
    int16_t baseFnum = 0;
    int16_t effect = 0; // the effect word of the channel's cell in the current row
    int16_t arpActive = 0;
    std::array<int16_t, 2> arpFnum{};
    std::array<int16_t, 2> arpOctave{};
    int16_t portaActive = 0;
    int16_t portaOffset = 0;
    friend bool operator==(const ChannelState&, const ChannelState&) = default;
};

using ChannelStates = std::array<ChannelState, kChannels>;

// The eleven instrument values to 20h+s, 23h+s, 40h+s, 43h+s, 60h+s, 63h+s, 80h+s, 83h+s,
// E0h+s, E3h+s and C0h+channel, in that order. Neither keys off nor records anything.
void loadInstrument(Machine& machine, const OperatorSlotTable& slots, int16_t channel,
                    const Instrument& instrument);

// F-number low byte to A0h+channel, then (fnum \ 256) OR (octave * 4) OR key-on to B0h+channel.
// Nothing is masked: excess F-number bits spill into the block, only low bytes are sent.
void noteOn(Machine& machine, int16_t channel, int16_t fnum, int16_t octave);

// 0 to B0h+channel: key-on, block and F-number high bits cleared.
void keyOff(Machine& machine, int16_t channel);

// The level of an operator whose instrument level byte is `levelByte`, at a volume of 2 to 64.
// The attenuation (bits 0-5) moves from its own value towards 64 by (64 - volume) / 64 and is
// capped at 63, the chip's quietest; the key-scale bits (6-7) are kept as they are.
int16_t scaledLevel(int16_t levelByte, int16_t volume);

// Clamps the volume to 2..64, writes both operators' scaled levels (of the channel's recorded
// instrument, row 0 if none) to 40h+s then 43h+s, and records the clamped volume.
void setVolume(Machine& machine, const OperatorSlotTable& slots, const Song& song, ChannelStates& channels,
               int16_t channel, int16_t volume);

} // namespace gm
