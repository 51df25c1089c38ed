// A size in pixels (a window, a video, a picture) and the one way to read it from the command
// line: "WxH" (or "WXH") with two positive whole numbers.
#pragma once

#include <optional>
#include <string_view>

namespace gm {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

std::optional<PixelSize> parsePixelSize(std::string_view text);

} // namespace gm
