// What the sound card path reports at the end of a window run (--stats).
#pragma once

#include <cstdint>

namespace gm {

struct AudioFigures {
    int deviceRateHz = 0;
    int deviceBufferFrames = 0;
    int64_t underruns = 0;     // times the queue ran dry while playing
    int64_t framesDropped = 0; // device frames dropped because the queue grew too long
};

} // namespace gm
