/*
 * Cuts the middle out of a palette frame as a smaller frame of its own, scales that to a square
 * RGB picture and widens it to RGBA.
 */
#include "host/window/window_icon.h"

#include <algorithm>
#include <memory>

#include "host/recorder/sharp_scaler.h"
#include "machine/board/vga.h"

namespace gm {

namespace {

// The square in the middle of a 320 x 200 frame; frames of other sizes are cut in proportion.
constexpr int kCropWidth = 132;
// Shown at 4:3, a 320 x 200 pixel is 1.2 times as tall as wide, so 110 rows match 132 columns.
constexpr int kCropHeight = 110;

} // namespace

std::vector<uint8_t> windowIconPixels(const IndexedFrame& frame, int side) {
    auto crop = std::make_unique<IndexedFrame>();
    crop->palette = frame.palette;
    crop->text = frame.text;
    // A 640-wide frame gives 640 * 132 / 320 = 264; the minimum of 1 stops a tiny frame's crop
    // rounding to nothing.
    crop->width = std::max(1, frame.width * kCropWidth / kGraphicsWidth);
    crop->height = std::max(1, frame.height * kCropHeight / kGraphicsHeight);
    const int left = (frame.width - crop->width) / 2;
    const int top = (frame.height - crop->height) / 2;
    // Rows are repacked from the frame's stride to the crop's narrower one.
    for (int y = 0; y < crop->height; ++y)
        std::copy_n(&frame.pixels[static_cast<size_t>((top + y) * frame.width + left)], crop->width,
                    &crop->pixels[static_cast<size_t>(y * crop->width)]);

    std::vector<uint8_t> rgb(static_cast<size_t>(side) * static_cast<size_t>(side) * 3);
    SharpScaler scaler(side, side, ScaledFormat::Rgb24);
    uint8_t* const planes[] = {rgb.data()};
    const int strides[] = {side * 3};
    scaler.scale(*crop, planes, strides);
    std::vector<uint8_t> rgba;
    rgba.reserve(rgb.size() / 3 * 4);
    // Alpha 0xFF makes every pixel opaque.
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0xFF});
    return rgba;
}

} // namespace gm
