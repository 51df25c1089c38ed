#include "host/recorder/sharp_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace gm {
namespace {

struct SizePair {
    int sourceSize, outputSize;
};

// Each output pixel's shares sum to one, and every source pixel gets the same total share of
// the output (to rounding): no source column or row is drawn wider than another.
TEST(SharpScalerWeights, SharesSumToOneAndEverySourcePixelGetsTheSameArea) {
    const SizePair cases[] = {{320, 1440}, {200, 1080}, {720, 1440}, {400, 1080}, {360, 1440},
                              {320, 640},  {200, 480},  {720, 640},  {400, 300},  {320, 1000}};
    for (const SizePair& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceSize << " to " << c.outputSize);
        const SharpScaler::AreaWeights a = SharpScaler::areaWeights(c.sourceSize, c.outputSize);
        std::vector<double> perSource(static_cast<size_t>(c.sourceSize), 0.0);
        for (int o = 0; o < c.outputSize; ++o) {
            int sum = 0;
            for (int t = 0; t < a.taps[size_t(o)]; ++t) {
                const int share = a.shares[size_t(o * a.maxTaps + t)];
                sum += share;
                const int s = a.first[size_t(o)] + t;
                ASSERT_LT(s, c.sourceSize);
                perSource[size_t(s)] += share;
            }
            EXPECT_EQ(sum, SharpScaler::kShareOne) << "output pixel " << o;
        }
        const double ideal = static_cast<double>(SharpScaler::kShareOne) * c.outputSize / c.sourceSize;
        for (int s = 0; s < c.sourceSize; ++s)
            EXPECT_NEAR(perSource[size_t(s)], ideal, 4.0) << "source pixel " << s;
    }
}

TEST(SharpScalerWeights, HalfCoveredBorderPixelsSplitEvenly) {
    // 320 to 1440: source pixel 0 covers output 0-3 and half of 4.
    const SharpScaler::AreaWeights a = SharpScaler::areaWeights(320, 1440);
    EXPECT_EQ(a.taps[0], 1);
    EXPECT_EQ(a.shares[0], SharpScaler::kShareOne);
    ASSERT_EQ(a.taps[4], 2);
    EXPECT_EQ(a.first[4], 0);
    EXPECT_EQ(a.shares[size_t(4 * a.maxTaps)], SharpScaler::kShareOne / 2);
    EXPECT_EQ(a.shares[size_t(4 * a.maxTaps + 1)], SharpScaler::kShareOne / 2);
}

// A picture of random indices over a random palette, so neighbouring pixels differ.
IndexedFrame noisePicture(int width, int height, bool text) {
    IndexedFrame f;
    f.width = width;
    f.height = height;
    f.text = text;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    for (uint8_t& c : f.palette) c = next();
    for (int i = 0; i < width * height; ++i) f.pixels[static_cast<size_t>(i)] = next();
    return f;
}

// The exact share of source pixel `s` (in one direction) in output pixel `o`.
double coverage(int o, int s, int sourceSize, int outputSize) {
    const double lo = std::max(static_cast<double>(o) * sourceSize / outputSize, static_cast<double>(s));
    const double hi =
        std::min(static_cast<double>(o + 1) * sourceSize / outputSize, static_cast<double>(s + 1));
    return hi > lo ? (hi - lo) * outputSize / sourceSize : 0.0;
}

struct SizeCase {
    int sourceWidth, sourceHeight, outputWidth, outputHeight;
};

// Every output pixel is its source pixels' colours weighted by the area each covers: the
// source colour inside a source pixel, a two-way (at corners four-way) mix on a border, so
// no blur reaches further and every source pixel gets the same share of the picture.
TEST(SharpScaler, EachOutputPixelIsTheAreaWeightedMixOfTheSourcePixelsItCovers) {
    const SizeCase cases[] = {
        {320, 200, 1440, 1080}, {720, 400, 1440, 1080}, {360, 400, 1440, 1080},
        {320, 200, 640, 480},   {720, 400, 640, 480},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " to " << c.outputWidth
                                        << "x" << c.outputHeight);
        const IndexedFrame picture = noisePicture(c.sourceWidth, c.sourceHeight, c.sourceWidth != 320);
        std::vector<uint8_t> rgb(static_cast<size_t>(c.outputWidth * c.outputHeight * 3));
        SharpScaler scaler(c.outputWidth, c.outputHeight, ScaledFormat::Rgb24);
        uint8_t* planes[1] = {rgb.data()};
        const int strides[1] = {c.outputWidth * 3};
        scaler.scale(picture, planes, strides);

        // Exact inside a source pixel; on a border within one step of the exact coverage.
        int worstInside = 0;
        int worstBorder = 0;
        int insidePixels = 0;
        for (int y = 0; y < c.outputHeight; ++y) {
            const int sy0 = y * c.sourceHeight / c.outputHeight;
            const int sy1 = ((y + 1) * c.sourceHeight - 1) / c.outputHeight;
            for (int x = 0; x < c.outputWidth; ++x) {
                const int sx0 = x * c.sourceWidth / c.outputWidth;
                const int sx1 = ((x + 1) * c.sourceWidth - 1) / c.outputWidth;
                const bool inside = sx0 == sx1 && sy0 == sy1;
                insidePixels += inside ? 1 : 0;
                for (int ch = 0; ch < 3; ++ch) {
                    double expected = 0;
                    for (int sy = sy0; sy <= sy1; ++sy) {
                        const double wy = coverage(y, sy, c.sourceHeight, c.outputHeight);
                        for (int sx = sx0; sx <= sx1; ++sx) {
                            const double w = wy * coverage(x, sx, c.sourceWidth, c.outputWidth);
                            const uint8_t index =
                                picture.pixels[static_cast<size_t>(sy * c.sourceWidth + sx)];
                            expected += w * picture.palette[size_t{index} * 3 + static_cast<size_t>(ch)];
                        }
                    }
                    const int got = rgb[static_cast<size_t>((y * c.outputWidth + x) * 3 + ch)];
                    const int diff = std::abs(got - static_cast<int>(std::lround(expected)));
                    int& worst = inside ? worstInside : worstBorder;
                    worst = std::max(worst, diff);
                }
            }
        }
        EXPECT_EQ(worstInside, 0);
        EXPECT_LE(worstBorder, 1);
        // Growing pictures keep most output pixels inside one source pixel.
        if (c.outputWidth >= c.sourceWidth && c.outputHeight >= c.sourceHeight) {
            EXPECT_GT(insidePixels, c.outputWidth * c.outputHeight / 3);
        }
    }
}

struct ColourCase {
    uint8_t r, g, b;
    int y, u, v; // BT.709, limited range
};

TEST(SharpScaler, VideoOutputIsBt709LimitedRange) {
    const ColourCase cases[] = {
        {255, 255, 255, 235, 128, 128},
        {0, 0, 0, 16, 128, 128},
        {255, 0, 0, 63, 102, 240}, // BT.601 would give 81, 90, 240
        {0, 0, 255, 32, 240, 118},
    };
    for (const ColourCase& c : cases) {
        IndexedFrame picture;
        picture.width = 320;
        picture.height = 200;
        picture.palette[3] = c.r;
        picture.palette[4] = c.g;
        picture.palette[5] = c.b;
        std::fill_n(picture.pixels.begin(), 320 * 200, uint8_t{1});
        constexpr int w = 640, h = 480;
        std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
        SharpScaler scaler(w, h, ScaledFormat::Yuv420pBt709);
        uint8_t* planes[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {w, w / 2, w / 2};
        scaler.scale(picture, planes, strides);
        SCOPED_TRACE(testing::Message() << int{c.r} << "," << int{c.g} << "," << int{c.b});
        EXPECT_NEAR(y[w * h / 2 + w / 2], c.y, 1);
        EXPECT_NEAR(u[w * h / 8 + w / 4], c.u, 1);
        EXPECT_NEAR(v[w * h / 8 + w / 4], c.v, 1);
    }
}

} // namespace
} // namespace gm
