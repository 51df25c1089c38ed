/*
 * Resizes palette pictures by area: each output pixel is the mean of the source pixels it covers,
 * weighted by how much of each it covers. For every frame, scale turns the palette into one table
 * per channel, and scaleChannel then resizes each channel, first across into across_ and then down
 * into the caller's memory. The weights are kept between frames, and the working buffers are
 * members reused by every channel, so one scaler must not run two calls at once.
 */
#include "host/recorder/sharp_scaler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace gm {

namespace {

constexpr int kFractionBits = 8; // colour values are carried as 8.8 fixed point

// The largest byte, 255, becomes 65280, which still fits in 16 bits.
uint16_t fixed(double value) { return static_cast<uint16_t>(std::lround(value * (1 << kFractionBits))); }

// BT.709 (the HD convention), limited range: Y 16-235, Cb and Cr 16-240.
struct Bt709 {
    double y, cb, cr;
};

// Dividing by 1 - kb and 1 - kr stretches each colour difference to the range -1 to 1. White gives
// Y 235 with both colours at 128; pure blue has y = 0.0722, so its Cb is 128 + 112 = 240.
Bt709 bt709(uint8_t r8, uint8_t g8, uint8_t b8) {
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    const double y = kr * r + kg * g + kb * b;
    return {16.0 + 219.0 * y, 128.0 + 112.0 * (b - y) / (1.0 - kb), 128.0 + 112.0 * (r - y) / (1.0 - kr)};
}

} // namespace

SharpScaler::AreaWeights SharpScaler::areaWeights(int sourceSize, int outputSize) {
    AreaWeights a;
    a.sourceSize = sourceSize;
    a.outputSize = outputSize;
    // The source pixels one output pixel can touch, rounded up, plus one for straddling an edge.
    // 320 to 1440 gives 2, as does any growth, and 320 to 160 gives 3.
    a.maxTaps = (sourceSize + outputSize - 1) / outputSize + 1;
    a.first.resize(static_cast<size_t>(outputSize));
    a.taps.resize(static_cast<size_t>(outputSize));
    // Unused shares must be zero, because the two-tap loop in scaleChannel reads both without
    // looking at taps.
    a.shares.assign(static_cast<size_t>(outputSize * a.maxTaps), 0);
    // Measured in units where a source pixel is outputSize long and an output pixel sourceSize.
    for (int o = 0; o < outputSize; ++o) {
        // From 2 pixels to 3, output pixel 1 spans 2 to 4 while the source pixels span 0 to 3 and
        // 3 to 6, so it takes one unit, half its length, from each.
        const int64_t lo = int64_t{o} * sourceSize;
        const int64_t hi = lo + sourceSize;
        const int s0 = static_cast<int>(lo / outputSize);
        uint16_t* shares = &a.shares[static_cast<size_t>(o * a.maxTaps)];
        int taps = 0;
        int total = 0;
        int largest = 0;
        for (int s = s0; s < sourceSize && taps < a.maxTaps; ++s) {
            const int64_t overlap =
                std::min(hi, int64_t{s + 1} * outputSize) - std::max(lo, int64_t{s} * outputSize);
            if (overlap <= 0) break;
            shares[taps] = static_cast<uint16_t>((overlap * kShareOne + sourceSize / 2) / sourceSize);
            total += shares[taps];
            if (shares[taps] > shares[largest]) largest = taps;
            ++taps;
        }
        // Rounding can leave the total slightly off, as with three equal thirds. The largest share
        // takes the difference, where it shows least, and a flat colour then keeps its exact
        // value.
        shares[largest] = static_cast<uint16_t>(shares[largest] + kShareOne - total); // exact sum
        a.first[static_cast<size_t>(o)] = s0;
        a.taps[static_cast<size_t>(o)] = static_cast<uint8_t>(taps);
    }
    return a;
}

SharpScaler::SharpScaler(int outputWidth, int outputHeight, ScaledFormat format)
    : outputWidth_(outputWidth), outputHeight_(outputHeight), format_(format) {
    // areaWeights divides by these sizes.
    if (outputWidth <= 0 || outputHeight <= 0)
        throw std::invalid_argument("scaler output size must be positive");
    if (format == ScaledFormat::Yuv420pBt709 && (outputWidth % 2 != 0 || outputHeight % 2 != 0))
        throw std::invalid_argument("4:2:0 video needs an even width and height");
    full_.width = outputWidth;
    full_.height = outputHeight;
    chroma_.width = outputWidth / 2;
    chroma_.height = outputHeight / 2;
}

void SharpScaler::prepare(Plane& plane, int sourceWidth, int sourceHeight) {
    // Weights depend only on the sizes, so they are rebuilt only when the frame size changes. The
    // three RGB channels share one set through full_.
    if (plane.across.sourceSize != sourceWidth) plane.across = areaWeights(sourceWidth, plane.width);
    if (plane.down.sourceSize != sourceHeight) plane.down = areaWeights(sourceHeight, plane.height);
}

// Here step is the distance in bytes between neighbouring samples of this channel in out: 3 for
// interleaved RGB, 1 for a plane of its own.
void SharpScaler::scaleChannel(const IndexedFrame& frame, const uint16_t* lookup, Plane& plane, uint8_t* out,
                               int stride, int step) {
    prepare(plane, frame.width, frame.height);
    const AreaWeights& across = plane.across;
    const AreaWeights& down = plane.down;
    const size_t width = static_cast<size_t>(plane.width);

    // Across: every source row to the output width, still 8.8 fixed point.
    across_.resize(width * static_cast<size_t>(frame.height));
    line_.resize(static_cast<size_t>(frame.width) + 1);
    const size_t maxTaps = static_cast<size_t>(across.maxTaps);
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* source = &frame.pixels[static_cast<size_t>(y * frame.width)];
        // Palette numbers cannot be averaged, so they become colour values before any mixing.
        for (int x = 0; x < frame.width; ++x) line_[size_t(x)] = lookup[source[x]];
        line_[size_t(frame.width)] = 0; // read with a zero share past the right edge
        uint16_t* row = &across_[width * static_cast<size_t>(y)];
        if (maxTaps == 2) { // growing: every output pixel covers one or two source pixels
            for (size_t x = 0; x < width; ++x) {
                const uint16_t* at = &line_[size_t(across.first[x])];
                const uint16_t* shares = &across.shares[x * 2];
                const uint32_t sum = uint32_t{at[0]} * shares[0] + uint32_t{at[1]} * shares[1];
                // As the shares sum to kShareOne, this is a weighted mean no larger than its
                // largest input, so it fits in 16 bits again.
                row[x] = static_cast<uint16_t>((sum + (kShareOne >> 1)) >> kShareBits);
            }
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            const uint16_t* at = &line_[size_t(across.first[x])];
            const uint16_t* shares = &across.shares[x * maxTaps];
            uint32_t sum = 0;
            for (int t = 0; t < across.taps[x]; ++t) sum += uint32_t{at[t]} * shares[t];
            row[x] = static_cast<uint16_t>((sum + (kShareOne >> 1)) >> kShareBits);
        }
    }

    // Down: mix the rows each output row covers, then round to 8 bits. Most output rows lie
    // inside one source row, and all of those are the same: each is worked out once and copied.
    constexpr int shift = kShareBits + kFractionBits;
    sum_.resize(width);
    int copyOf = -1; // the output row inside the same single source row as this one, if any
    for (int y = 0; y < plane.height; ++y) {
        const size_t yi = static_cast<size_t>(y);
        const int first = down.first[yi];
        const bool inside = down.taps[yi] == 1;
        uint8_t* target = out + static_cast<ptrdiff_t>(y) * stride;
        // Growing 200 rows to 1080, output rows 0 to 4 lie inside source row 0: row 0 is worked
        // out and 1 to 4 are copied. Row 5 straddles the edge and mixes source rows 0 and 1 at 0.4
        // and 0.6.
        if (inside && copyOf >= 0 && down.taps[size_t(copyOf)] == 1 && down.first[size_t(copyOf)] == first) {
            const uint8_t* source = out + static_cast<ptrdiff_t>(copyOf) * stride;
            if (step == 1) {
                std::memcpy(target, source, width);
            } else {
                // The bytes in between belong to the other channels, which have their own calls.
                for (size_t x = 0; x < width; ++x) target[x * size_t(step)] = source[x * size_t(step)];
            }
            continue;
        }
        if (inside) {
            const uint16_t* row = &across_[width * static_cast<size_t>(first)];
            for (size_t x = 0; x < width; ++x)
                target[x * size_t(step)] =
                    static_cast<uint8_t>((row[x] + (1u << (kFractionBits - 1))) >> kFractionBits);
            copyOf = y;
            continue;
        }
        const uint16_t* shares = &down.shares[yi * static_cast<size_t>(down.maxTaps)];
        // Starting at half a unit makes the final shift round to nearest. That shift drops the
        // share bits and the colour fraction together, so this pass rounds only once.
        std::fill(sum_.begin(), sum_.end(), 1u << (shift - 1));
        for (int t = 0; t < down.taps[yi]; ++t) {
            const uint16_t* row = &across_[width * static_cast<size_t>(first + t)];
            const uint32_t share = shares[t];
            for (size_t x = 0; x < width; ++x) sum_[x] += row[x] * share;
        }
        for (size_t x = 0; x < width; ++x) target[x * size_t(step)] = static_cast<uint8_t>(sum_[x] >> shift);
    }
}

void SharpScaler::scale(const IndexedFrame& frame, uint8_t* const planes[], const int strides[]) {
    // Built afresh for each frame, so a palette change takes effect at once.
    std::array<std::array<uint16_t, 256>, 3> lookup{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = &frame.palette[static_cast<size_t>(i) * 3];
        if (format_ == ScaledFormat::Rgb24) {
            for (size_t c = 0; c < 3; ++c) lookup[c][static_cast<size_t>(i)] = fixed(rgb[c]);
        } else {
            const Bt709 yuv = bt709(rgb[0], rgb[1], rgb[2]);
            lookup[0][static_cast<size_t>(i)] = fixed(yuv.y);
            lookup[1][static_cast<size_t>(i)] = fixed(yuv.cb);
            lookup[2][static_cast<size_t>(i)] = fixed(yuv.cr);
        }
    }
    if (format_ == ScaledFormat::Rgb24) {
        for (int c = 0; c < 3; ++c)
            scaleChannel(frame, lookup[size_t(c)].data(), full_, planes[0] + c, strides[0], 3);
    } else {
        // The colour planes are averaged straight from the source at half size, with their own
        // weights in chroma_, not from an enlarged picture.
        scaleChannel(frame, lookup[0].data(), full_, planes[0], strides[0], 1);
        scaleChannel(frame, lookup[1].data(), chroma_, planes[1], strides[1], 1);
        scaleChannel(frame, lookup[2].data(), chroma_, planes[2], strides[2], 1);
    }
}

} // namespace gm
