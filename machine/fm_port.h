// The AdLib-compatible card's ports: 388h selects a register (and reads the status), 389h writes
// the selected register. Every write reaches the chip at its own virtual time: the chip first
// renders the samples due up to that moment, so audio is sample-exact in every run.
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

struct FmPort {
    FmChip* chip = nullptr;
    uint8_t selectedRegister = 0;
    int64_t samplesRendered = 0; // samples handed out since power-on
    std::array<int16_t, 4096> pending{};
    size_t pendingCount = 0;
};

} // namespace gm
