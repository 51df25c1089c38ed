// Scan-out: what the adapter sends to the monitor for one frame, as an indexed picture with the
// DAC's colours widened to 8 bits. Mode 13h gives 320 x 200 pixels. The text modes are drawn as
// the VGA draws them, with 9-dot character cells (720 x 400 for 80 columns): the ninth column
// repeats the eighth for the line-graphics codes C0h-DFh and shows background otherwise, and
// attribute bit 7 blinks the foreground (16 frames on, 16 off).
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine_host.h"

namespace gm {

inline constexpr int kMaxScanWidth = 720;
inline constexpr int kMaxScanHeight = 400;
inline constexpr int kBlinkHalfPeriodFrames = 16;
// A picture's palette: 256 colours of 8-bit red, green and blue.
inline constexpr size_t kPaletteBytes = 256 * 3;

struct IndexedFrame {
    int width = 0;
    int height = 0;
    bool text = false;
    std::array<uint8_t, kMaxScanWidth * kMaxScanHeight> pixels{}; // DAC indices, row by row
    std::array<uint8_t, kPaletteBytes> palette{};                 // 8-bit red, green, blue
};

void scanOut(const FrameView& frame, IndexedFrame& out);

// The same size, palette and pixels (the mode flag aside): a repeat of the last picture.
bool samePicture(const IndexedFrame& a, const IndexedFrame& b);
// Copies only the pixels in use.
void copyPicture(const IndexedFrame& from, IndexedFrame& to);

} // namespace gm
