// A true-colour picture to the video's planes: BT.709, limited range (Y 16-235, Cb and Cr
// 16-240), the colour planes at half size both ways from the mean of each 2 x 2 block, as the
// sharp scaler's video output. Integer arithmetic, so every machine gives the same planes.
#pragma once

#include <cstdint>

namespace gm {

// `rgb` holds `width` x `height` pixels (both even) of red, green, blue bytes, rows packed;
// the planes are Y, Cb and Cr with their strides.
void rgbToYuv420Bt709(const uint8_t* rgb, int width, int height, uint8_t* const planes[],
                      const int strides[]);

} // namespace gm
