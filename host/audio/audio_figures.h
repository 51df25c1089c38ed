// What the sound card path reports at the end of a window run (--stats).
#pragma once

#include <cstdint>

namespace gm {

struct AudioFigures {
    int deviceRateHz = 0;
    int deviceBufferFrames = 0;
    int64_t underruns = 0;     // times the queue ran dry while playing
    int64_t framesDropped = 0; // device frames dropped because the queue grew too long
    double measuredRateHz = 0; // frames the device asked for per second of wall time
    double latencyMeanMs = 0;  // from handing sound over to the device playing it
    double latencyMaxMs = 0;
};

} // namespace gm
