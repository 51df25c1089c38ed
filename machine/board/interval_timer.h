// Channel 0 of the 8253/8254 interval timer, whose output is the timer interrupt (IRQ 0).
// The counter is programmed through ports 43h (control word) and 40h (the count: low byte,
// high byte, or both in that order, as the control word says); a count of 0 means 65536. A
// control word stops the counter until its new count is complete; interrupts then fall every
// count input clocks, counted from the moment the count's last byte is written. A control word
// with access bits 00 is a counter-latch command and changes nothing here.
// Not emulated: channels 1 and 2, modes other than the rate generator, reading the count back,
// the interrupt controller between the timer and the handler (IRQ 0 is never masked).
#pragma once

#include <cstdint>
#include <limits>

#include "machine/board/clock.h"

namespace gm {

inline constexpr uint16_t kPitChannel0Data = 0x40;
inline constexpr uint16_t kPitModeControl = 0x43;
inline constexpr Ticks kTimerStopped = std::numeric_limits<Ticks>::max();

// What the timer's interrupt line is wired to: the handler the program hooked onto it.
class TimerInterruptSink {
  public:
    virtual ~TimerInterruptSink() = default;
    virtual void onTimerInterrupt() = 0;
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

    // The timer decodes its control port and channel 0's data port.
    void out(uint16_t port, uint8_t value, Ticks now) {
        if (port == kPitModeControl) writeMode(value);
        if (port == kPitChannel0Data) writeData(value, now);
    }

    // The interrupt due at nextInterrupt has been raised; the next falls one period later.
    void interruptRaised() {
        nextInterrupt += period();
        ++biosTickCount;
    }
};

} // namespace gm
