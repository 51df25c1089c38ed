/*
 * Drops each letter down its column while one saved cell carries the background hidden beneath it;
 * each step restores that cell before the next one is covered.
 */
#include "scenes/text/falling_caption.h"

#include "scenes/text/text_cell.h"

namespace gm {

namespace {
constexpr int16_t kLandingRow = 25;
} // namespace

void dropCaption(Machine& machine, std::string_view text, uint8_t colour) {
    const auto length = static_cast<int16_t>(text.size());
    // 26 characters start at column 40 - 13 = 27.
    auto column = static_cast<int16_t>(40 - length / 2);
    for (const char letter : text) {
        TextCell saved = readCell(machine, column, 0);
        for (int16_t row = 0; row < kLandingRow; ++row) {
            machine.waitRetrace();
            writeCell(machine, column, row, saved.character, saved.attribute);
            // Must be read before the letter is written there, or the letter itself would be saved
            // and left behind as a trail.
            saved = readCell(machine, column, static_cast<int16_t>(row + 1));
            writeCell(machine, column, static_cast<int16_t>(row + 1), static_cast<uint8_t>(letter), colour);
            if (machine.spaceHeld()) {
                while (machine.spaceHeld()) {
                }
                return;
            }
        }
        ++column;
    }
}

} // namespace gm
