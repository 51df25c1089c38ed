/*
 * Works out window sizes and picture rectangles in whole pixels, with divisions rounding down.
 * windowLayout splits the output between show and music and leaves the 4:3 fitting to the
 * letterbox functions; the other functions choose the enlargement and the window's size.
 */
#include "host/window/display_geometry.h"

#include <algorithm>

namespace gm {

PixelRect letterbox4x3(PixelSize output) {
    // An output of 1920 x 1080 gives 1440 x 1080 at x = 240; one of 600 x 800 gives 600 x 450 at y
    // = 175.
    const int width = std::min(output.width, output.height * 4 / 3);
    const int height = std::min(output.height, width * 3 / 4);
    return PixelRect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

PixelRect letterbox4x3In(PixelRect area) {
    PixelRect picture = letterbox4x3(PixelSize{area.width, area.height});
    picture.x += area.x;
    picture.y += area.y;
    return picture;
}

WindowLayout windowLayout(PixelSize output, WindowView view) {
    const PixelRect whole{0, 0, output.width, output.height};
    if (view == WindowView::Show) return WindowLayout{letterbox4x3(output), PixelRect{}};
    if (view == WindowView::Music || view == WindowView::Scopes) return WindowLayout{PixelRect{}, whole};
    // The half-width cap is applied last and wins over the minimum: 1000 pixels give the music
    // 320, but 600 give it 300.
    const int musicWidth = std::min(std::max(output.width / 4, kMinimumBesideViewWidth), output.width / 2);
    const int showWidth = output.width - musicWidth;
    return WindowLayout{letterbox4x3In(PixelRect{0, 0, showWidth, output.height}),
                        PixelRect{showWidth, 0, musicWidth, output.height}};
}

PixelSize sharpPreScale(PixelSize frame, PixelSize picture, int maxTexture) {
    const auto axis = [maxTexture](int frameSide, int pictureSide) {
        // Rounds up: 320 pixels for a picture 1440 wide need factor 5, so 1600. An empty picture
        // still gets factor 1.
        const int factor = std::max(1, (pictureSide + frameSide - 1) / frameSide);
        // The outer max keeps the frame's own size when maxTexture is smaller than the frame.
        return std::max(frameSide, std::min(factor, maxTexture / frameSide) * frameSide);
    };
    return PixelSize{axis(frame.width, picture.width), axis(frame.height, picture.height)};
}

PixelSize defaultWindowSize(PixelSize desktop) {
    int height = desktop.height * 3 / 4;
    int width = height * 4 / 3;
    if (width > desktop.width * 3 / 4) {
        width = desktop.width * 3 / 4;
        height = width * 3 / 4;
    }
    // If either side is too small, both are replaced, which keeps 4:3; an unknown desktop of 0 x 0
    // also ends here.
    if (width < kMinimumDefaultWindow.width || height < kMinimumDefaultWindow.height)
        return kMinimumDefaultWindow;
    return PixelSize{width, height};
}

WindowSizeChoice fitWindowSize(PixelSize asked, PixelSize desktop) {
    WindowSizeChoice choice{asked};
    PixelSize& size = choice.size;
    if (size.width < kMinimumWindow.width || size.height < kMinimumWindow.height) {
        choice.raised = true;
        size = PixelSize{std::max(size.width, kMinimumWindow.width),
                         std::max(size.height, kMinimumWindow.height)};
    }
    if (desktop.width > 0 && desktop.height > 0 &&
        (size.width > desktop.width || size.height > desktop.height)) {
        choice.clamped = true;
        // The smaller of the two scales: width by desktop width, or height by desktop height.
        const int64_t w = size.width, h = size.height;
        // Cross-multiplied in 64 bits to compare the ratios without rounding. Asking 3000 x 1000
        // on a 1920 x 1080 desktop is limited by width and gives 1920 x 640.
        if (w * desktop.height >= h * desktop.width)
            size = PixelSize{desktop.width, static_cast<int>(h * desktop.width / w)};
        else
            size = PixelSize{static_cast<int>(w * desktop.height / h), desktop.height};
        // Shrinking a very flat or narrow size can take a side below the minimum, which then wins
        // over the shape: 10000 x 400 on that desktop becomes 1920 x 76, then 1920 x 240.
        size = PixelSize{std::max(size.width, kMinimumWindow.width),
                         std::max(size.height, kMinimumWindow.height)};
    }
    return choice;
}

} // namespace gm
