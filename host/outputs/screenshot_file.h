// Ctrl+F5 in the window: the picture as the window shows it, at 4:3 and scaled sharply (every
// pixel a block of one size, only the block edges mixed), as a true-colour PNG in a folder,
// named gravel-moon-0001.png, gravel-moon-0002.png, ...: the first free name, so no earlier
// screenshot is ever overwritten. The file is written under a temporary name beside it and
// given its name only when whole, so a failure (a full disk) leaves no file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/board/scanout.h"

namespace gm {

// Screenshots are at least this size, larger when the window shows the picture larger.
inline constexpr int kMinScreenshotWidth = 1280;
inline constexpr int kMinScreenshotHeight = 960;

// The size of a screenshot of a picture shown `width` x `height` in the window: 4:3, at least
// the minimum.
void screenshotSize(int& width, int& height);

// The screenshot's PNG file in memory: the frame at `width` x `height` (4:3), scaled sharply.
// Throws OutputError when it cannot be encoded.
std::vector<uint8_t> screenshotPng(const IndexedFrame& frame, int width, int height);

// Writes the frame at `width` x `height` (4:3) under the first free name in `folder` and gives
// that name; throws OutputError when it cannot.
std::string saveScreenshot(const IndexedFrame& frame, int width, int height, const std::string& folder);

} // namespace gm
