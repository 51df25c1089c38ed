// A short line of text with a colour for each character: a pattern cell, a channel's label, the
// pattern's header. Fixed capacity, so that a frame's text is made without allocating; what
// does not fit is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/music_view/vga_palette.h"

namespace gm {

struct TextRun {
    static constexpr int kCapacity = 48;

    std::array<char, kCapacity> chars{};
    std::array<uint8_t, kCapacity> colors{};
    int length = 0;

    void append(std::string_view text, uint8_t color) {
        for (char c : text) {
            if (length == kCapacity) return;
            chars[static_cast<size_t>(length)] = c;
            colors[static_cast<size_t>(length)] = color;
            ++length;
        }
    }
    void append(char c, uint8_t color) { append(std::string_view(&c, 1), color); }
    // Cuts the run to at most `maxChars` characters.
    void truncate(int maxChars) {
        if (maxChars < length) length = maxChars < 0 ? 0 : maxChars;
    }
    std::string_view text() const { return {chars.data(), static_cast<size_t>(length)}; }
};

// Hexadecimal digits, upper case, of the low `digits` nibbles of `value`.
inline void appendHex(TextRun& run, int value, int digits, uint8_t color) {
    for (int d = digits - 1; d >= 0; --d)
        run.append("0123456789ABCDEF"[(static_cast<unsigned>(value) >> (4 * d)) & 15u], color);
}

// Decimal digits of a value of 0 or more, at least `digits` of them (leading zeros).
inline void appendDecimal(TextRun& run, int value, int digits, uint8_t color) {
    char buffer[12] = {};
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 11);
    while (n < digits && n < 11) buffer[n++] = '0';
    while (n > 0) run.append(buffer[--n], color);
}

} // namespace gm
