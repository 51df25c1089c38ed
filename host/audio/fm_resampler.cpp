#include "host/audio/fm_resampler.h"

#include <cstdint>
#include <numeric>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "machine/clock.h"

namespace gm {

SwrContext* makeFmResampler(AVSampleFormat outFormat, int outRateHz) {
    const int64_t gcd = std::gcd(kCrystalHz, kFmSampleDivider * outRateHz);
    const int inRate = static_cast<int>(kCrystalHz / gcd);
    const int outRate = static_cast<int>(kFmSampleDivider * outRateHz / gcd);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &mono, outFormat, outRate, &mono, AV_SAMPLE_FMT_S16, inRate, 0, nullptr) <
        0)
        return nullptr;
    av_opt_set_int(swr, "filter_size", 32, 0);
    av_opt_set_int(swr, "phase_shift", 10, 0);
    av_opt_set_int(swr, "linear_interp", 1, 0);
    av_opt_set_int(swr, "exact_rational", 1, 0);
    av_opt_set_double(swr, "cutoff", 0.97, 0);
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        return nullptr;
    }
    return swr;
}

} // namespace gm
