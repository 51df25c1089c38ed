#include "host/window/display_geometry.h"

#include <algorithm>

namespace gm {

PixelRect letterbox4x3(PixelSize output) {
    const int width = std::min(output.width, output.height * 4 / 3);
    const int height = std::min(output.height, width * 3 / 4);
    return PixelRect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

PixelSize sharpPreScale(PixelSize frame, PixelSize picture, int maxTexture) {
    const auto axis = [maxTexture](int frameSide, int pictureSide) {
        const int factor = std::max(1, (pictureSide + frameSide - 1) / frameSide);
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
    if (width < kMinimumDefaultWindow.width || height < kMinimumDefaultWindow.height)
        return kMinimumDefaultWindow;
    return PixelSize{width, height};
}

} // namespace gm
