// The one resampler from the FM chip's native rate to an output rate, shared by every audio
// output that goes to a file. The chip's rate is exactly crystal / 288 (49,715.9 Hz), so the
// ratio is taken as that exact fraction, not as 49,716 Hz: sample n of the output is show
// time n / rate, also after hours. Its settings are spelled out so they never change underneath.
#pragma once

extern "C" {
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace gm {

// A mono resampler from signed 16-bit FM samples to `outFormat` at `outRateHz`; nullptr when
// the library cannot set one up.
SwrContext* makeFmResampler(AVSampleFormat outFormat, int outRateHz);

} // namespace gm
