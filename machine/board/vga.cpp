#include "machine/board/vga.h"

#include <cstddef>

namespace gm {

using std::size_t;

Ticks retraceEdge(const VgaState& vga, int64_t k) {
    const FrameTiming ft = frameTiming(vga.mode);
    // k * num / den in 64 bits: k split by den, so that each product stays far below 2^63 (num is
    // about 5e9 and den about 2.5e4); exact wherever the edge's time itself fits in Ticks.
    const int64_t whole = k / ft.periodDenominator;
    const int64_t rest = k % ft.periodDenominator;
    return vga.timingOrigin + whole * ft.periodNumerator + rest * ft.periodNumerator / ft.periodDenominator;
}

namespace {

// Index of the last edge at or before t (0 when none has come yet).
int64_t lastEdgeIndex(const VgaState& vga, Ticks t) {
    if (t < vga.timingOrigin) return 0;
    const FrameTiming ft = frameTiming(vga.mode);
    // edge k <= t  <=>  k * num < x * den with x = t - origin + 1, so k = ceil(x * den / num) - 1;
    // x split by num, as above.
    const int64_t x = t - vga.timingOrigin + 1;
    const int64_t whole = x / ft.periodNumerator;
    const int64_t rest = x % ft.periodNumerator;
    return whole * ft.periodDenominator +
           (rest * ft.periodDenominator + ft.periodNumerator - 1) / ft.periodNumerator - 1;
}

} // namespace

bool inVerticalRetrace(const VgaState& vga, Ticks t) {
    const int64_t k = lastEdgeIndex(vga, t);
    if (k < 1) return false;
    return t < retraceEdge(vga, k) + frameTiming(vga.mode).syncTicks;
}

Ticks nextRetraceEdgeAfter(const VgaState& vga, Ticks t) {
    return retraceEdge(vga, lastEdgeIndex(vga, t) + 1);
}

std::optional<uint8_t> VgaState::in(uint16_t port, Ticks now) const {
    if (port != kInputStatus1) return std::nullopt;
    constexpr auto kInRetrace =
        static_cast<uint8_t>((1u << kVerticalRetraceBit) | (1u << kDisplayDisabledBit));
    return inVerticalRetrace(*this, now) ? kInRetrace : uint8_t{0};
}

void VgaState::out(uint16_t port, uint8_t value) {
    switch (port) {
    case kDacWriteIndex:
        dacPort.writeIndex = value;
        dacPort.component = 0;
        break;
    case kDacData: {
        // Red, green, blue in turn; the index moves on after blue.
        const size_t at = size_t{dacPort.writeIndex} * 3 + dacPort.component;
        dac[at] = static_cast<uint8_t>(value & 0x3F);
        if (++dacPort.component == 3) {
            dacPort.component = 0;
            ++dacPort.writeIndex;
        }
        break;
    }
    default: break;
    }
}

namespace {

// The text modes' 64-colour set in the first 64 entries.
std::array<uint8_t, 768> textDac() {
    std::array<uint8_t, 768> dac{};
    for (int n = 0; n < 64; ++n) {
        const std::array<uint8_t, 3> entry = textDacEntry(n);
        for (size_t c = 0; c < 3; ++c) dac[static_cast<size_t>(3 * n) + c] = entry[c];
    }
    return dac;
}

// Mode 13h: 16 colours, 16 greys, nine blocks of 24 hues (three intensities times three
// saturations) walking blue, magenta, red, yellow, green, cyan and back, then 8 black.
std::array<uint8_t, 768> graphicsDac() {
    std::array<uint8_t, 768> dac{};
    size_t at = 0;
    auto put = [&](int r, int g, int b) {
        dac[at++] = static_cast<uint8_t>(r);
        dac[at++] = static_cast<uint8_t>(g);
        dac[at++] = static_cast<uint8_t>(b);
    };
    for (const uint8_t n : kTextAttributePalette) {
        const std::array<uint8_t, 3> entry = textDacEntry(n);
        put(entry[0], entry[1], entry[2]);
    }
    static constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int grey : kGreys) put(grey, grey, grey);
    static constexpr int kMaximum[3] = {63, 28, 16};
    static constexpr int kMinimum[3][3] = {{0, 31, 45}, {0, 14, 20}, {0, 8, 11}};
    for (int intensity = 0; intensity < 3; ++intensity) {
        for (int saturation = 0; saturation < 3; ++saturation) {
            const int hi = kMaximum[intensity];
            const int lo = kMinimum[intensity][saturation];
            int steps[5];
            for (int i = 0; i < 5; ++i) steps[i] = lo + ((hi - lo) * i + 1) / 4;
            for (int i = 0; i < 4; ++i) put(steps[i], lo, hi); // blue -> magenta
            for (int i = 4; i > 0; --i) put(hi, lo, steps[i]); // magenta -> red
            for (int i = 0; i < 4; ++i) put(hi, steps[i], lo); // red -> yellow
            for (int i = 4; i > 0; --i) put(steps[i], hi, lo); // yellow -> green
            for (int i = 0; i < 4; ++i) put(lo, hi, steps[i]); // green -> cyan
            for (int i = 4; i > 0; --i) put(lo, steps[i], hi); // cyan -> blue
        }
    }
    return dac; // 248-255 stay black
}

} // namespace

std::array<uint8_t, 768> defaultDac(VideoMode mode) { return isTextMode(mode) ? textDac() : graphicsDac(); }

std::array<uint8_t, 16> defaultAttributePalette(VideoMode mode) {
    if (isTextMode(mode)) return kTextAttributePalette;
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

} // namespace gm
