// Channel 0 of the 8253/8254 interval timer and the periodic tick counted from its interrupts.
// The counter is programmed through ports 43h (mode) and 40h (low byte, then high byte); a
// divisor of 0 means 65536. Interrupts fall every divisor input clocks, counted from the moment
// the high byte is written. The periodic tick counts interrupts while enabled and marks its
// handler due every interruptCount of them; due-ness is one flag, not a count.
// Not emulated: channels 1 and 2, modes other than the rate generator, reading the count back.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace gm {

inline constexpr uint16_t kPitChannel0Data = 0x40;
inline constexpr uint16_t kPitModeControl = 0x43;

class TickHandler {
  public:
    virtual ~TickHandler() = default;
    virtual void onTick() = 0;
};

struct IntervalTimer {
    uint32_t divisor = 65536; // input clocks per interrupt
    Ticks nextInterrupt = 65536 * kTimerInputDivider;
    uint8_t accessMode = 3; // 3: low byte then high byte
    bool expectHighByte = false;
    uint8_t pendingLow = 0;
    uint32_t biosTickCount = 0; // the BIOS time-of-day count, one per interrupt

    Ticks period() const { return static_cast<Ticks>(divisor) * kTimerInputDivider; }

    void writeMode(uint8_t mode) {
        if ((mode >> 6) != 0) return; // only channel 0 is wired to anything
        accessMode = static_cast<uint8_t>((mode >> 4) & 3);
        expectHighByte = false;
    }

    void writeData(uint8_t value, Ticks now) {
        if (accessMode == 3 && !expectHighByte) {
            pendingLow = value;
            expectHighByte = true;
            return;
        }
        uint32_t count = accessMode == 3 ? (pendingLow | (uint32_t{value} << 8)) : value;
        expectHighByte = false;
        divisor = count == 0 ? 65536 : count;
        nextInterrupt = now + period();
    }
};

struct PeriodicTick {
    TickHandler* handler = nullptr;
    int interruptCount = 0;
    int counted = 0;
    bool enabled = false;
    bool due = false;
    bool running = false;

    void onInterrupt() {
        if (!enabled || handler == nullptr) return;
        if (++counted >= interruptCount) {
            counted = 0;
            due = true;
        }
    }
};

} // namespace gm
