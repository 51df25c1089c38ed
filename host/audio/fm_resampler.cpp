/*
 * Feeds FM samples through a libswresample context whose input and output rates are the exact
 * ratio in lowest whole numbers. The context keeps filter history between calls, so blocks must be
 * converted in stream order.
 */
#include "host/audio/fm_resampler.h"

#include <numeric>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "machine/board/clock.h"

namespace gm {

FmResampler::FmResampler(AVSampleFormat outFormat, int outRateHz)
    : bytesPerSample_(static_cast<size_t>(av_get_bytes_per_sample(outFormat))) {
    // Scaling both rates by the divider turns crystal / divider against outRateHz into two whole
    // numbers, and the gcd shrinks them without changing the ratio.
    const int64_t gcd = std::gcd(kCrystalHz, kFmSampleDivider * outRateHz);
    const int inRate = static_cast<int>(kCrystalHz / gcd);
    const int outRate = static_cast<int>(kFmSampleDivider * outRateHz / gcd);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr_, &mono, outFormat, outRate, &mono, AV_SAMPLE_FMT_S16, inRate, 0, nullptr) <
        0) {
        swr_ = nullptr;
        return;
    }
    av_opt_set_int(swr_, "filter_size", 32, 0);
    av_opt_set_int(swr_, "phase_shift", 10, 0);
    av_opt_set_int(swr_, "linear_interp", 1, 0);
    av_opt_set_int(swr_, "exact_rational", 1, 0);
    av_opt_set_double(swr_, "cutoff", 0.97, 0);
    // swr_free also nulls the pointer, which is what valid() tests.
    if (swr_init(swr_) < 0) swr_free(&swr_);
}

FmResampler::~FmResampler() { swr_free(&swr_); }

int FmResampler::convert(std::span<const int16_t> samples) {
    const int count = static_cast<int>(samples.size());
    // An upper bound that includes samples still buffered inside the context, so the conversion
    // below cannot run out of room.
    const int room = swr_get_out_samples(swr_, count);
    if (room < 0) return room;
    if (out_.size() < static_cast<size_t>(room) * bytesPerSample_)
        out_.resize(static_cast<size_t>(room) * bytesPerSample_);
    uint8_t* out = out_.data();
    const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
    return swr_convert(swr_, &out, room, samples.empty() ? nullptr : &in, count);
}

} // namespace gm
