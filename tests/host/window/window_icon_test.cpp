#include <gtest/gtest.h>

#include <memory>

#include "host/window/window_icon.h"

namespace gm {
namespace {

// A 320 x 200 frame: colour 1 (red) everywhere, colour 2 (green) in the middle square that
// the icon shows, colour 3 (blue) just outside it.
std::unique_ptr<IndexedFrame> markedFrame() {
    auto frame = std::make_unique<IndexedFrame>();
    frame->width = 320;
    frame->height = 200;
    frame->palette[3] = 255;  // 1: red
    frame->palette[7] = 255;  // 2: green
    frame->palette[11] = 255; // 3: blue
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 94 && x < 226 && y >= 45 && y < 155;
            const bool border = x >= 93 && x < 227 && y >= 44 && y < 156;
            frame->pixels[static_cast<size_t>(y * 320 + x)] = inside ? 2 : border ? 3 : 1;
        }
    return frame;
}

TEST(WindowIcon, IsTheMiddleSquareOfThePictureOpaque) {
    const std::vector<uint8_t> icon = windowIconPixels(*markedFrame(), 64);
    ASSERT_EQ(icon.size(), 64u * 64u * 4u);
    for (size_t i = 0; i < icon.size(); i += 4) {
        ASSERT_EQ(icon[i], 0) << "nothing from outside the square, pixel " << i / 4;
        ASSERT_EQ(icon[i + 1], 255) << "pixel " << i / 4;
        ASSERT_EQ(icon[i + 2], 0) << "pixel " << i / 4;
        ASSERT_EQ(icon[i + 3], 255) << "pixel " << i / 4;
    }
}

} // namespace
} // namespace gm
