#include "host/outputs/wav_writer.h"

#include "machine/fm/fm_chip.h"

namespace gm {

namespace {

constexpr int kChannels = 1;
constexpr int kBytesPerSample = 2;
constexpr size_t kHeaderBytes = 44;

std::vector<uint8_t> wavHeader(uint32_t dataBytes) {
    std::vector<uint8_t> h;
    putText(h, "RIFF");
    putU32(h, 36 + dataBytes);
    putText(h, "WAVE");
    putText(h, "fmt ");
    putU32(h, 16);
    putU16(h, 1); // PCM
    putU16(h, kChannels);
    putU32(h, kWavSampleRateHz);
    putU32(h, kWavSampleRateHz * kChannels * kBytesPerSample);
    putU16(h, kChannels * kBytesPerSample);
    putU16(h, 8 * kBytesPerSample);
    putText(h, "data");
    putU32(h, dataBytes);
    return h;
}

} // namespace

WavWriter::WavWriter(const std::string& path) : file_(path), resampler_(AV_SAMPLE_FMT_S16, kWavSampleRateHz) {
    file_.write(wavHeader(0));
    if (!resampler_.valid()) throw OutputError("cannot set up the resampler for " + path);
}

WavWriter::~WavWriter() = default;

void WavWriter::convert(std::span<const int16_t> samples) {
    const int made = resampler_.convert(samples);
    if (made <= 0) return;
    file_.write(resampler_.output(), static_cast<size_t>(made) * kBytesPerSample);
    framesWritten_ += made;
}

void WavWriter::onAudio(std::span<const int16_t> samples) {
    constexpr size_t kChunk = 8192;
    for (size_t at = 0; at < samples.size(); at += kChunk) {
        const size_t n = std::min(kChunk, samples.size() - at);
        convert(samples.subspan(at, n));
    }
}

void WavWriter::finish(Ticks) {
    convert({});
    const auto header = wavHeader(static_cast<uint32_t>(framesWritten_ * kBytesPerSample));
    file_.writeAt(0, header.data(), kHeaderBytes);
    file_.close();
}

} // namespace gm
