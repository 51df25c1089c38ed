// Pictures made from each shown frame for the outputs that write pictures, instead of the frame
// itself: with --view music, the show at 4:3 beside the music view. The frame outputs (PNG
// frames, the video) ask for the picture of each frame they get, on the show's thread, and copy
// it; the source makes it once per frame. An output that scales the show itself (the video, on
// its own threads, straight to its planes) asks only for the part beside the show.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/common/pixel_size.h"
#include "machine/machine_host.h"

namespace gm {

// Red, green, blue bytes, rows `strideBytes` apart; valid until the next picture is asked for.
struct RgbPicture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t strideBytes = 0;
    bool text = false; // the frame's own screen mode
};

class FramePictures {
  public:
    virtual ~FramePictures() = default;
    // Every picture's size.
    virtual PixelSize size() const = 0;
    // The picture of `frame`, as the run's outputs get it (their times, from the outputs' start).
    virtual RgbPicture pictureOf(const FrameView& frame) = 0;
    // The show's part of every picture: `frame` scaled sharply to showWidth() x the height, at
    // the left.
    virtual int showWidth() const = 0;
    // The rest of the picture of `frame`, right of the show's part (pictureOf's columns from
    // showWidth() on), without scaling the show.
    virtual RgbPicture besideShowOf(const FrameView& frame) = 0;
};

} // namespace gm
