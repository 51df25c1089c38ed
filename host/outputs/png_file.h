// Writes a scanned-out frame as an 8-bit indexed PNG carrying the frame's 256-colour palette:
// the pixels stay DAC indices, so the file is the frame exactly, in both screen modes. A pHYs
// chunk gives the pixels the shape they have on a 4:3 screen, so viewers show the picture as the
// CRT did rather than squashed. The files hold no time stamp or other varying data, so the same
// frame always gives the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/output_error.h"
#include "machine/board/scanout.h"

namespace gm {

// Pixels per unit across and down (the unit unknown) that make a width x height picture 4:3,
// in lowest terms: 6:5 for 320 x 200, 27:20 for 720 x 400.
struct PixelsPerUnit {
    uint32_t x = 1;
    uint32_t y = 1;
};
PixelsPerUnit fourByThreePixelsPerUnit(int width, int height);

// The PNG file of `frame`, in memory; `name` is for error messages. Throws OutputError.
void encodeIndexedPng(const IndexedFrame& frame, const std::string& name, std::vector<uint8_t>& png);
// The PNG file of a `width` x `height` picture of red, green, blue bytes, at libpng's usual
// compression; `name` is for error messages. Throws OutputError.
void encodeRgbPng(int width, int height, std::span<const uint8_t> rgb, const std::string& name,
                  std::vector<uint8_t>& png);
// Writes `frame` to `file` (opened for binary writing); `name` is for error messages.
void writeIndexedPng(std::FILE* file, const std::string& name, const IndexedFrame& frame);
// Creates or replaces `path` with `bytes`, whole: until it is, the old file stays. It takes its
// name at once, also while a run holds its outputs' names.
void writeWholeFile(const std::string& path, std::span<const uint8_t> bytes);

} // namespace gm
