// The window's icon, made from a picture of the show: the middle of the frame, a square as the
// screen shows it (a 320 x 200 pixel is 1.2 times as tall as wide, so 132 x 110 pixels), where
// the title's captions stand, scaled sharply to the icon's size.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/board/scanout.h"

namespace gm {

inline constexpr int kWindowIconSide = 64;

// The icon as rows of red, green, blue, alpha bytes, `side` x `side`, opaque.
std::vector<uint8_t> windowIconPixels(const IndexedFrame& frame, int side = kWindowIconSide);

} // namespace gm
