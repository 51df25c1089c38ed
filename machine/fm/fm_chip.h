// The narrow interface behind the FM card's port pair: a chip emulation takes register writes
// and renders mono samples at its native rate (crystal / 288, about 49,716 Hz).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gm {

inline constexpr int kFmSampleRateHz = 49716;

// The chip's nine melodic channels, each one's signal at one native-rate sample: the sum of
// its operators' outputs that the chip adds into its mix, before the mix is clamped.
inline constexpr int kFmChannels = 9;
using FmChannelFrame = std::array<int32_t, kFmChannels>;

struct FmRegisterValue {
    uint8_t reg = 0;
    uint8_t value = 0;
};

// The card's state after power-on, as register writes: wave select enabled (01h bit 5), so the
// waveform registers E0h-F5h act with every core. Cores apply it in reset(); captures begin
// with it so that a player hears the same chip. The program itself never writes 01h.
inline constexpr std::array<FmRegisterValue, 1> kFmPowerOnState{{{0x01, 0x20}}};

class FmChip {
  public:
    virtual ~FmChip() = default;
    // Back to the power-on state, kFmPowerOnState applied.
    virtual void reset() = 0;
    virtual void write(uint8_t reg, uint8_t value) = 0;
    virtual void generate(int16_t* out, size_t count) = 0;
    // The mix exactly as generate() renders it and, beside each of its samples, every channel's
    // signal. False, with nothing rendered, where the core cannot tell its channels apart; with
    // count 0 it renders nothing and only says whether the core can.
    virtual bool generateWithChannels(int16_t* /*mix*/, FmChannelFrame* /*channels*/, size_t /*count*/) {
        return false;
    }
    // The chip's whole state as bytes, which the same core of the same build reads back into
    // any chip of its kind: false where the core cannot (then a run must compute the chip from
    // power-on).
    virtual bool saveState(std::vector<uint8_t>& /*out*/) const { return false; }
    // False, and the chip as it was, when the bytes are not a state of this core.
    virtual bool loadState(std::span<const uint8_t> /*state*/) { return false; }
};

// A chip that never makes a sound: the machine's default until a real core is plugged in.
class SilentFmChip final : public FmChip {
  public:
    void reset() override {}
    void write(uint8_t, uint8_t) override {}
    void generate(int16_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = 0;
    }
    bool generateWithChannels(int16_t* mix, FmChannelFrame* channels, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            mix[i] = 0;
            channels[i] = {};
        }
        return true;
    }
};

} // namespace gm
