// Channel 0 of the 8253/8254 interval timer and the periodic tick counted from its interrupts.
// The counter is programmed through ports 43h (control word) and 40h (the count: low byte,
// high byte, or both in that order, as the control word says); a count of 0 means 65536. A
// control word stops the counter until its new count is complete; interrupts then fall every
// count input clocks, counted from the moment the count's last byte is written. A control word
// with access bits 00 is a counter-latch command and changes nothing here. The periodic tick
// counts interrupts while enabled and marks its handler due every interruptCount of them;
// due-ness is one flag, not a count.
// Not emulated: channels 1 and 2, modes other than the rate generator, reading the count back.
#pragma once

#include <cstdint>
#include <limits>

#include "machine/clock.h"

namespace gm {

inline constexpr uint16_t kPitChannel0Data = 0x40;
inline constexpr uint16_t kPitModeControl = 0x43;
inline constexpr Ticks kTimerStopped = std::numeric_limits<Ticks>::max();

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
        const auto access = static_cast<uint8_t>((mode >> 4) & 3);
        if (access == 0) return; // counter latch: only freezes the readback
        accessMode = access;
        expectHighByte = false;
        nextInterrupt = kTimerStopped; // counting waits for the new count
    }

    void writeData(uint8_t value, Ticks now) {
        uint32_t count = 0;
        switch (accessMode) {
        case 1: count = value; break;                // low byte only
        case 2: count = uint32_t{value} << 8; break; // high byte only
        default:
            if (!expectHighByte) {
                pendingLow = value;
                expectHighByte = true;
                return;
            }
            count = pendingLow | (uint32_t{value} << 8);
            expectHighByte = false;
            break;
        }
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
