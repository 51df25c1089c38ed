#include "host/recorder/rgb_to_yuv.h"

#include <cstddef>

namespace gm {

namespace {

// BT.709's weights (Kr 0.2126, Kb 0.0722) scaled to the limited range, 16 fraction bits; the
// colour rows sum to zero, so a grey has no colour.
constexpr int kShift = 16;
constexpr int32_t kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int32_t kCbR = -6596, kCbG = -22188, kCbB = 28784;
constexpr int32_t kCrR = 28784, kCrG = -26145, kCrB = -2639;

} // namespace

void rgbToYuv420Bt709(const uint8_t* rgb, int width, int height, uint8_t* const planes[],
                      const int strides[]) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgb + rowBytes * static_cast<size_t>(y);
        uint8_t* luma = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
        for (int x = 0; x < width; ++x, in += 3) {
            const int32_t value = kYr * in[0] + kYg * in[1] + kYb * in[2];
            luma[x] = static_cast<uint8_t>(16 + ((value + (1 << (kShift - 1))) >> kShift));
        }
    }
    // The colour of each 2 x 2 block from the sum of its four pixels.
    constexpr int shift = kShift + 2;
    for (int y = 0; y < height / 2; ++y) {
        const uint8_t* top = rgb + rowBytes * static_cast<size_t>(2 * y);
        const uint8_t* bottom = top + rowBytes;
        uint8_t* cb = planes[1] + static_cast<ptrdiff_t>(y) * strides[1];
        uint8_t* cr = planes[2] + static_cast<ptrdiff_t>(y) * strides[2];
        for (int x = 0; x < width / 2; ++x, top += 6, bottom += 6) {
            const int32_t r = top[0] + top[3] + bottom[0] + bottom[3];
            const int32_t g = top[1] + top[4] + bottom[1] + bottom[4];
            const int32_t b = top[2] + top[5] + bottom[2] + bottom[5];
            constexpr int32_t half = 1 << (shift - 1);
            constexpr int32_t mid = 128 << shift;
            cb[x] = static_cast<uint8_t>((mid + half + kCbR * r + kCbG * g + kCbB * b) >> shift);
            cr[x] = static_cast<uint8_t>((mid + half + kCrR * r + kCrG * g + kCrB * b) >> shift);
        }
    }
}

} // namespace gm
