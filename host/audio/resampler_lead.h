// How much input the FM resampler needs before the first output sample it keeps, in the chip's
// samples: its filter reaches 17 samples on each side at 48 kHz; this leaves room. Apart from the
// resampler itself so that the hosts without FFmpeg (the page's engine) can know it too.
#pragma once

#include <cstdint>

namespace gm {

inline constexpr int64_t kResamplerLeadSamples = 64;

} // namespace gm
