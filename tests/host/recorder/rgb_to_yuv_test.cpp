#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/recorder/rgb_to_yuv.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

struct Colour {
    const char* name;
    std::array<uint8_t, 3> rgb;
    std::array<uint8_t, 3> yuv; // BT.709, limited range
};

class RgbToYuvColour : public testing::TestWithParam<Colour> {};

// A picture of one colour gives that colour's Y, Cb and Cr everywhere.
TEST_P(RgbToYuvColour, GivesItsBt709LimitedRangeValues) {
    constexpr int kWidth = 6, kHeight = 4;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < kWidth * kHeight; ++i)
        rgb.insert(rgb.end(), GetParam().rgb.begin(), GetParam().rgb.end());
    std::vector<uint8_t> y(kWidth * kHeight), cb(kWidth * kHeight / 4), cr(kWidth * kHeight / 4);
    uint8_t* const planes[] = {y.data(), cb.data(), cr.data()};
    const int strides[] = {kWidth, kWidth / 2, kWidth / 2};
    rgbToYuv420Bt709(rgb.data(), kWidth, kHeight, planes, strides);
    for (uint8_t v : y) EXPECT_EQ(v, GetParam().yuv[0]);
    for (uint8_t v : cb) EXPECT_EQ(v, GetParam().yuv[1]);
    for (uint8_t v : cr) EXPECT_EQ(v, GetParam().yuv[2]);
}

INSTANTIATE_TEST_SUITE_P(Colours, RgbToYuvColour,
                         testing::Values(Colour{"Black", {0, 0, 0}, {16, 128, 128}},
                                         Colour{"White", {255, 255, 255}, {235, 128, 128}},
                                         Colour{"Grey", {128, 128, 128}, {126, 128, 128}},
                                         Colour{"Red", {255, 0, 0}, {63, 102, 240}},
                                         Colour{"Green", {0, 255, 0}, {173, 42, 26}},
                                         Colour{"Blue", {0, 0, 255}, {32, 240, 118}}),
                         CaseName());

// Each pixel keeps its own brightness; the colour of a 2 x 2 block is the mean of its pixels',
// and the planes' strides are kept.
TEST(RgbToYuv, LumaPerPixelColourPerBlockWithinTheStrides) {
    // 4 x 2: a black and white block, then a block of red and blue.
    const std::vector<uint8_t> rgb = {0,   0,   0,   255, 255, 255, 255, 0, 0,   0,   0, 255,
                                      255, 255, 255, 0,   0,   0,   0,   0, 255, 255, 0, 0};
    std::vector<uint8_t> y(2 * 8, 0xAA), cb(8, 0xAA), cr(8, 0xAA);
    uint8_t* const planes[] = {y.data(), cb.data(), cr.data()};
    const int strides[] = {8, 8, 8};
    rgbToYuv420Bt709(rgb.data(), 4, 2, planes, strides);
    EXPECT_EQ((std::vector<uint8_t>(y.begin(), y.begin() + 4)), (std::vector<uint8_t>{16, 235, 63, 32}));
    EXPECT_EQ((std::vector<uint8_t>(y.begin() + 8, y.begin() + 12)), (std::vector<uint8_t>{235, 16, 32, 63}));
    EXPECT_EQ(y[4], 0xAA); // past the row: untouched
    EXPECT_EQ(cb[0], 128);
    EXPECT_EQ(cr[0], 128);
    EXPECT_EQ(cb[1], (102 + 240 + 1) / 2);
    EXPECT_EQ(cr[1], (240 + 118 + 1) / 2);
    EXPECT_EQ(cb[2], 0xAA);
}

} // namespace
} // namespace gm
