// Sharp scaling of a scanned-out picture to a video size, as a CRT would draw it: every source
// pixel becomes a rectangle of the output (4.5 x 5.4 output pixels for 320 x 200 at 1440 x 1080)
// and each output pixel takes the colours of the rectangles it covers, weighted by area. That
// is the same picture as repeating every pixel a whole number of times (nearest neighbour, so
// all pixels keep one size) and then averaging down by area, computed in one exact step: an
// output pixel inside one source pixel has exactly its colour, only the pixels on a border mix
// the two (or, at a corner, four) neighbours, and no blur reaches further.
//
// Fixed-point integer arithmetic throughout, so every run and every machine gives the same
// pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/board/scanout.h"

namespace gm {

enum class ScaledFormat {
    Rgb24,        // one plane: red, green, blue per pixel
    Yuv420pBt709, // three planes (Y, Cb, Cr), limited range, chroma at half size both ways
};

class SharpScaler {
  public:
    // Yuv420pBt709 needs an even width and height.
    SharpScaler(int outputWidth, int outputHeight, ScaledFormat format);

    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }

    // Scales the picture into the output planes (one for Rgb24, three for Yuv420pBt709).
    void scale(const IndexedFrame& frame, uint8_t* const planes[], const int strides[]);

    // For each output pixel along one direction: the source pixels it covers and their shares.
    struct AreaWeights {
        int sourceSize = 0;
        int outputSize = 0;
        int maxTaps = 0;
        std::vector<int> first;       // first source pixel per output pixel
        std::vector<uint8_t> taps;    // how many source pixels it covers
        std::vector<uint16_t> shares; // maxTaps per output pixel, summing to kShareOne
    };
    static constexpr int kShareBits = 14;
    static constexpr int kShareOne = 1 << kShareBits;
    static AreaWeights areaWeights(int sourceSize, int outputSize);

  private:
    struct Plane {
        int width = 0;
        int height = 0;
        AreaWeights across;
        AreaWeights down;
    };
    // One channel: colour lookup (8.8 fixed point per palette index), scaled by area.
    void scaleChannel(const IndexedFrame& frame, const uint16_t* lookup, Plane& plane, uint8_t* out,
                      int stride, int step);
    void prepare(Plane& plane, int sourceWidth, int sourceHeight);

    int outputWidth_;
    int outputHeight_;
    ScaledFormat format_;
    Plane full_;                   // luma, or all of RGB
    Plane chroma_;                 // half size
    std::vector<uint16_t> line_;   // one source row's colour values
    std::vector<uint16_t> across_; // the source rows scaled across, 8.8 fixed point
    std::vector<uint32_t> sum_;
};

} // namespace gm
