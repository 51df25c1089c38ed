/*
 * Converts FM samples through libswresample, keeping the output in phase with that of a resampler
 * fed from power-on. startAt comes before the first convert and sets how much input to skip and
 * how much output to drop. convert works off both counts, over as many calls as that takes, around
 * convertAll, which makes the library call. The result stays in one buffer that the next
 * conversion overwrites.
 */
#include "host/audio/fm_resampler.h"

#include <algorithm>
#include <numeric>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace gm {

FmResampler::FmResampler(AVSampleFormat outFormat, int outRateHz)
    : outRateHz_(outRateHz), bytesPerSample_(static_cast<size_t>(av_get_bytes_per_sample(outFormat))) {
    // Both rates are multiplied by the divider and reduced, so the library gets whole numbers in
    // the exact ratio. At 48,000 Hz the reduced output rate is 691,200, a period of 14.4 s.
    const int64_t gcd = std::gcd(kCrystalHz, kFmSampleDivider * outRateHz);
    const int inRate = static_cast<int>(kCrystalHz / gcd);
    const int outRate = static_cast<int>(kFmSampleDivider * outRateHz / gcd);
    inPeriod_ = inRate;
    outPeriod_ = outRate;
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
    // A failed init frees the context and nulls the pointer, which is what valid() tests.
    if (swr_init(swr_) < 0) swr_free(&swr_);
}

FmResampler::~FmResampler() { swr_free(&swr_); }

void FmResampler::startAt(int64_t firstInput, Ticks start) {
    const int64_t startSample = fmSamplesAt(start);
    // The input that matters: kLeadSamples before the start, or all of it when it starts later.
    const int64_t needed = std::max(firstInput, std::max<int64_t>(startSample - kLeadSamples, 0));
    const int64_t meet = needed / inPeriod_; // the last meeting of the periods before it
    // Input that starts before the meeting is skipped up to it; for input that starts after it
    // this is 0, and the loop below fills the gap with silence.
    inputToPass_ = std::max<int64_t>(meet * inPeriod_ - firstInput, 0);
    // The first output sample at or after the start, counted from the meeting.
    const int64_t firstKept = (start * outRateHz_ + kCrystalHz - 1) / kCrystalHz;
    outputToDrop_ = firstKept - meet * outPeriod_;
    constexpr size_t kBlock = 8192;
    const std::vector<int16_t> silence(kBlock, 0);
    for (int64_t at = meet * inPeriod_; at < firstInput;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(kBlock, firstInput - at));
        convert(std::span<const int16_t>(silence.data(), n));
        at += static_cast<int64_t>(n);
    }
}

int FmResampler::convert(std::span<const int16_t> samples) {
    if (inputToPass_ > 0 && !samples.empty()) {
        const auto passed =
            static_cast<size_t>(std::min<int64_t>(inputToPass_, static_cast<int64_t>(samples.size())));
        inputToPass_ -= static_cast<int64_t>(passed);
        samples = samples.subspan(passed);
        // An empty span would make convertAll drain the filter, so a block skipped whole must end
        // here.
        if (samples.empty()) {
            outputAt_ = 0;
            return 0;
        }
    }
    const int made = convertAll(samples);
    outputAt_ = 0;
    if (made <= 0 || outputToDrop_ <= 0) return made;
    const int dropped = static_cast<int>(std::min<int64_t>(outputToDrop_, made));
    outputToDrop_ -= dropped;
    // The output is mono, so one sample is one step of bytesPerSample_: 10 dropped floats move the
    // start by 40 bytes.
    outputAt_ = static_cast<size_t>(dropped) * bytesPerSample_;
    return made - dropped;
}

int FmResampler::convertAll(std::span<const int16_t> samples) {
    const int count = static_cast<int>(samples.size());
    const int room = swr_get_out_samples(swr_, count);
    if (room < 0) return room;
    if (out_.size() < static_cast<size_t>(room) * bytesPerSample_)
        out_.resize(static_cast<size_t>(room) * bytesPerSample_);
    uint8_t* out = out_.data();
    const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
    return swr_convert(swr_, &out, room, samples.empty() ? nullptr : &in, count);
}

} // namespace gm
