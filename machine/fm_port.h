// The AdLib-compatible card's ports: 388h selects a register (and reads the status), 389h writes
// the selected register. Every write reaches the chip at its own virtual time: the chip first
// renders the samples due up to that moment, so audio is sample-exact in every run.
// The card's output passes a coupling capacitor, so what leaves it carries no DC: the chip's
// half-wave waveforms would otherwise sit the whole mix off centre.
// Not emulated: the chip's two timers and their status flags (the status always reads 06h).
#pragma once

#include <array>
#include <cstdint>

#include "machine/clock.h"
#include "machine/fm_chip.h"

namespace gm {

inline constexpr uint16_t kFmAddressStatus = 0x388;
inline constexpr uint16_t kFmData = 0x389;
inline constexpr uint8_t kFmIdleStatus = 0x06;

// A one-pole high-pass at about 10 Hz at the chip's rate, in fixed point so every run gives
// the same samples: y[n] = x[n] - x[n-1] + a * y[n-1], a = 65453 / 65536.
struct CouplingCapacitor {
    static constexpr int64_t kPoleQ16 = 65453;
    int32_t previousIn = 0;
    int64_t previousOutQ16 = 0;

    void apply(int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const int32_t in = samples[i];
            previousOutQ16 = (int64_t{in - previousIn} << 16) + ((kPoleQ16 * previousOutQ16) >> 16);
            previousIn = in;
            const int64_t out = previousOutQ16 >> 16;
            samples[i] = static_cast<int16_t>(out > 32767 ? 32767 : (out < -32768 ? -32768 : out));
        }
    }
};

struct FmPort {
    FmChip* chip = nullptr;
    uint8_t selectedRegister = 0;
    int64_t samplesRendered = 0; // samples handed out since power-on
    std::array<int16_t, 4096> pending{};
    size_t pendingCount = 0;
    CouplingCapacitor output;
};

} // namespace gm
