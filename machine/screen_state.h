// The screen state the screen switches and text output keep: which kind of screen was last
// selected, the foreground colour, the text grid with its window and cursor.
#pragma once

#include <cstdint>

namespace gm {

enum class ScreenKind : uint8_t { Text, Graphics };

struct ScreenState {
    ScreenKind kind = ScreenKind::Text;
    int16_t foreground = 7;
    int16_t columns = 80;
    int16_t rows = 25;
    int16_t windowTop = 1; // text window rows, counted from 1
    int16_t windowBottom = 24;
    int16_t cursorRow = 1;
    int16_t cursorColumn = 1;
};

// The graphics screen's clipping rectangle; it never changes.
inline constexpr int16_t kClipLeft = 0;
inline constexpr int16_t kClipTop = 0;
inline constexpr int16_t kClipRight = 319;
inline constexpr int16_t kClipBottom = 199;

} // namespace gm
