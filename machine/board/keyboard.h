// The keyboard and its controller's data port (60h). The port holds the last scan code the
// keyboard sent, in scan code set 1 (make code, break code = make | 80h, extended keys preceded
// by E0h, Pause as E1h 1Dh 45h E1h 9Dh C5h).
//
// A program that polls the port rather than taking the keyboard interrupt sees only what the
// port holds at its reads, so a press and its release between two reads would leave no trace.
// The keyboard therefore keeps a key's release in its own small buffer until the port has been
// read at least once since that key's press reached it, and sends it right after that read:
// every press is seen by at least one read. Whatever arrives while something is held waits
// behind it, so the order of events never changes.
// Not emulated: the controller's status and command ports, typematic repeat, the keyboard
// interrupt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace gm {

inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint8_t kScanSpace = 0x39;
inline constexpr uint8_t kBreakBit = 0x80;
inline constexpr uint8_t kExtendedPrefix = 0xE0;
inline constexpr uint8_t kPausePrefix = 0xE1;

struct KeyboardController {
    // One key event as the keyboard sends it: up to six bytes, a prefix first.
    struct KeyEvent {
        std::array<uint8_t, 6> bytes{};
        uint8_t count = 0;
    };
    // Events the keyboard can hold back; beyond that the oldest goes out unseen.
    static constexpr size_t kHeldEvents = 16;

    uint8_t data = 0;
    int64_t reads = 0; // reads of the data port
    // Per key (make code, +80h when extended): the read count a release must wait for.
    std::array<int64_t, 256> releaseAfterRead{};
    std::array<KeyEvent, kHeldEvents> held{};
    size_t heldFirst = 0;
    size_t heldCount = 0;

    // One event of a single byte: a key without prefix, pressed or released.
    void receive(uint8_t scanCode) { receive(KeyEvent{{scanCode}, 1}); }

    // One key event, its bytes in order.
    void receive(const KeyEvent& event) {
        if (heldCount == 0 && deliverable(event)) {
            latch(event);
            return;
        }
        if (heldCount == kHeldEvents) {
            latch(held[heldFirst]);
            pop();
        }
        held[(heldFirst + heldCount) % kHeldEvents] = event;
        ++heldCount;
    }

    // The controller answers a read of its data port; other ports are not its own. After the
    // read the keyboard sends what it held back for it.
    std::optional<uint8_t> in(uint16_t port) {
        if (port != kKeyboardData) return std::nullopt;
        const uint8_t value = data;
        ++reads;
        while (heldCount > 0 && deliverable(held[heldFirst])) {
            latch(held[heldFirst]);
            pop();
        }
        return value;
    }

  private:
    // The key an event is about, and whether it is a release; Pause has no release.
    static size_t keyOf(const KeyEvent& event) {
        const uint8_t code = event.bytes[event.count - 1u];
        const bool extended = event.count > 1 && event.bytes[0] == kExtendedPrefix;
        return size_t{static_cast<uint8_t>(code & ~kBreakBit)} + (extended ? 0x80u : 0u);
    }
    static bool isRelease(const KeyEvent& event) {
        return event.count > 0 && event.bytes[0] != kPausePrefix &&
               (event.bytes[event.count - 1u] & kBreakBit) != 0;
    }
    bool deliverable(const KeyEvent& event) const {
        return !isRelease(event) || reads >= releaseAfterRead[keyOf(event)];
    }
    void latch(const KeyEvent& event) {
        for (uint8_t i = 0; i < event.count; ++i) data = event.bytes[i];
        if (event.count > 0 && event.bytes[0] != kPausePrefix && !isRelease(event))
            releaseAfterRead[keyOf(event)] = reads + 1;
    }
    void pop() {
        heldFirst = (heldFirst + 1) % kHeldEvents;
        --heldCount;
    }
};

} // namespace gm
