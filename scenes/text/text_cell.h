// One cell of the colour text page at B800h: a character code and its attribute (low nibble
// foreground, high nibble background, bit 7 blink). Cell (column, row), both from 0 at the top
// left, is the byte pair at offset 2 * (80 * row + column): character first, then attribute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/machine.h"

namespace gm {

inline constexpr int16_t kTextColumns = 80;
inline constexpr int16_t kTextRows = 50;

struct TextCell {
    uint8_t character = 0;
    uint8_t attribute = 0;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

// The byte offset of a cell in the text page. Columns past 79 run on into the next row, as on
// the adapter; a pair that falls outside the page memory has no offset (-1).
inline std::ptrdiff_t textCellOffset(std::span<const uint8_t> page, int16_t column, int16_t row) {
    const std::ptrdiff_t at = 2 * (std::ptrdiff_t{kTextColumns} * row + column);
    if (at < 0 || at + 1 >= static_cast<std::ptrdiff_t>(page.size())) return -1;
    return at;
}

inline TextCell readCell(Machine& machine, int16_t column, int16_t row) {
    const std::span<uint8_t> page = machine.textCells();
    const std::ptrdiff_t at = textCellOffset(page, column, row);
    if (at < 0) return {};
    return {page[static_cast<size_t>(at)], page[static_cast<size_t>(at) + 1]};
}

// Stores the character byte, then the attribute byte.
inline void writeCell(Machine& machine, int16_t column, int16_t row, uint8_t character, uint8_t attribute) {
    const std::span<uint8_t> page = machine.textCells();
    const std::ptrdiff_t at = textCellOffset(page, column, row);
    if (at < 0) return;
    page[static_cast<size_t>(at)] = character;
    page[static_cast<size_t>(at) + 1] = attribute;
}

} // namespace gm
