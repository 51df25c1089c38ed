// The VGA adapter: video memory at A000h (mode 13h) and B800h (colour text), the DAC with its
// write port pair (3C8h index, 3C9h red/green/blue with auto-increment), the attribute palette,
// the character generator that the text modes draw with, and the vertical retrace timing read
// through input status register 1 (3DAh). Retrace edges are computed exactly from the dot
// clock as rationals of the crystal, so frames never drift.
// Not emulated: the hardware cursor, horizontal blanking, split screen, planar modes, reading
// the DAC back through 3C7h.
#pragma once

#include <array>
#include <cstdint>
#include <numeric>
#include <optional>

#include "machine/board/clock.h"

namespace gm {

inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kInputStatus1 = 0x3DA;
inline constexpr uint8_t kVerticalRetraceBit = 3;
inline constexpr uint8_t kDisplayDisabledBit = 0;

inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;
inline constexpr int kGraphicsBytes = kGraphicsWidth * kGraphicsHeight;
inline constexpr int kTextMemoryBytes = 32768;

enum class VideoMode : uint8_t {
    Text40x25,       // BIOS mode 01h
    Text80x25,       // BIOS mode 03h
    Text80x50,       // BIOS mode 03h with the 8 x 8 font loaded
    Graphics320x200, // BIOS mode 13h
};

constexpr bool isTextMode(VideoMode m) { return m != VideoMode::Graphics320x200; }
constexpr int textColumns(VideoMode m) { return m == VideoMode::Text40x25 ? 40 : 80; }
constexpr int textRows(VideoMode m) { return m == VideoMode::Text80x50 ? 50 : 25; }
constexpr int cellHeight(VideoMode m) { return m == VideoMode::Text80x50 ? 8 : 16; }

// Every mode scans 449 lines a frame; the vertical sync pulse covers lines 412-413.
inline constexpr int64_t kLinesPerFrame = 449;
inline constexpr int64_t kSyncLines = 2;

// One refresh period as an exact fraction of crystal ticks, the sync pulse's length and the
// refresh rate as an exact fraction of hertz.
struct FrameTiming {
    int64_t periodNumerator; // period = numerator / denominator ticks
    int64_t periodDenominator;
    Ticks syncTicks;            // the vertical retrace bit is set this long from each edge
    int64_t refreshHzNumerator; // rate = numerator / denominator Hz
    int64_t refreshHzDenominator;

    // Whole ticks in the first `frames` periods (exact below a billion frames).
    constexpr Ticks ticksFor(int64_t frames) const { return frames * periodNumerator / periodDenominator; }
};

constexpr FrameTiming makeFrameTiming(int64_t dotClockHz, int64_t dotsPerLine) {
    const int64_t dotsPerFrame = dotsPerLine * kLinesPerFrame;
    // period = crystal * dots per frame / dot clock ticks
    const int64_t periodGcd = std::gcd(kCrystalHz * dotsPerFrame, dotClockHz);
    const int64_t num = kCrystalHz * dotsPerFrame / periodGcd;
    const int64_t den = dotClockHz / periodGcd;
    const int64_t rateGcd = std::gcd(dotClockHz, dotsPerFrame);
    return {num, den, num * kSyncLines / (den * kLinesPerFrame), dotClockHz / rateGcd,
            dotsPerFrame / rateGcd};
}

// Mode 13h: 25.175 MHz dot clock, 800 dots a line (about 70.086 Hz).
inline constexpr FrameTiming kGraphicsFrameTiming = makeFrameTiming(25'175'000, 800);
// The text modes with 9-dot cells: 28.322 MHz dot clock, 900 dots a line (about 70.087 Hz).
inline constexpr FrameTiming kTextFrameTiming = makeFrameTiming(28'322'000, 900);

constexpr const FrameTiming& frameTiming(VideoMode mode) {
    return isTextMode(mode) ? kTextFrameTiming : kGraphicsFrameTiming;
}

struct DacPort {
    uint8_t writeIndex = 0;
    uint8_t component = 0;
};

struct VgaState {
    VideoMode mode = VideoMode::Text80x25;
    std::array<uint8_t, 65536> graphicsMemory{};        // segment A000h
    std::array<uint8_t, kTextMemoryBytes> textMemory{}; // segment B800h
    std::array<uint8_t, 768> dac{};                     // 6-bit red, green, blue per entry
    DacPort dacPort;
    std::array<uint8_t, 16> attributePalette{};
    bool blinkEnabled = true;
    std::array<uint8_t, 256 * 16> characterGenerator{}; // 16 bytes per code, cellHeight used
    Ticks timingOrigin = 0;                             // start of the first frame period of the current mode
    int64_t edgesSinceOrigin = 0;

    // The adapter's own ports: the DAC's write index and data, input status register 1 (the
    // retrace bit with the display-disabled bit beside it). Other ports are not its own.
    std::optional<uint8_t> in(uint16_t port, Ticks now) const;
    void out(uint16_t port, uint8_t value);
};

// Time of retrace edge k (k >= 1) after the timing origin.
Ticks retraceEdge(const VgaState& vga, int64_t k);
bool inVerticalRetrace(const VgaState& vga, Ticks t);
// First retrace edge strictly after t.
Ticks nextRetraceEdgeAfter(const VgaState& vga, Ticks t);

// The BIOS's default DAC contents for a mode and its attribute palette registers.
std::array<uint8_t, 768> defaultDac(VideoMode mode);
std::array<uint8_t, 16> defaultAttributePalette(VideoMode mode);

// 6-bit DAC component to 8 bits.
constexpr uint8_t widenDacComponent(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }

// Entry `n` (0-63) of the text modes' 64-colour set, 6-bit red, green, blue: index bits 0-2 are
// the primary blue, green and red (level 42), bits 3-5 the secondary ones (level 21).
constexpr std::array<uint8_t, 3> textDacEntry(int n) {
    auto component = [n](int primaryBit, int secondaryBit) {
        return static_cast<uint8_t>(42 * ((n >> primaryBit) & 1) + 21 * ((n >> secondaryBit) & 1));
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// The text modes' attribute palette: where each of the sixteen text colours sits in that set.
inline constexpr std::array<uint8_t, 16> kTextAttributePalette{0,  1,  2,  3,  4,  5,  20, 7,
                                                               56, 57, 58, 59, 60, 61, 62, 63};

// Text colour `color` (0-15) as the card shows it with its default DAC and palette, 8 bits a
// component.
constexpr std::array<uint8_t, 3> textColorRgb(int color) {
    const std::array<uint8_t, 3> entry = textDacEntry(kTextAttributePalette[static_cast<size_t>(color & 15)]);
    return {widenDacComponent(entry[0]), widenDacComponent(entry[1]), widenDacComponent(entry[2])};
}

} // namespace gm
