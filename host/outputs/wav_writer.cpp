#include "host/outputs/wav_writer.h"

#include "machine/fm/fm_chip.h"

namespace gm {

namespace {

constexpr int kChannels = 1;
constexpr int kBytesPerSample = 2;

// One INFO text: its id, its length with the closing 0, the text and the 0, padded to even.
void putInfoText(std::vector<uint8_t>& out, const char* id, const std::string& text) {
    if (text.empty()) return;
    putText(out, id);
    putU32(out, static_cast<uint32_t>(text.size() + 1));
    putText(out, text.c_str());
    putU8(out, 0);
    if (out.size() % 2 != 0) putU8(out, 0);
}

// Everything before the samples; the RIFF and data sizes are filled in at the end.
std::vector<uint8_t> wavHeader(const MusicTags& tags) {
    std::vector<uint8_t> h;
    putText(h, "RIFF");
    putU32(h, 0);
    putText(h, "WAVE");
    putText(h, "fmt ");
    putU32(h, 16);
    putU16(h, 1); // PCM
    putU16(h, kChannels);
    putU32(h, kWavSampleRateHz);
    putU32(h, kWavSampleRateHz * kChannels * kBytesPerSample);
    putU16(h, kChannels * kBytesPerSample);
    putU16(h, 8 * kBytesPerSample);
    std::vector<uint8_t> info;
    putInfoText(info, "INAM", tags.title);
    putInfoText(info, "IART", tags.artist);
    putInfoText(info, "ISFT", "gravel-moon");
    putText(h, "LIST");
    putU32(h, static_cast<uint32_t>(4 + info.size()));
    putText(h, "INFO");
    h.insert(h.end(), info.begin(), info.end());
    putText(h, "data");
    putU32(h, 0);
    return h;
}

} // namespace

WavWriter::WavWriter(const std::string& path, const MusicTags& tags)
    : file_(path), header_(wavHeader(tags)), resampler_(AV_SAMPLE_FMT_S16, kWavSampleRateHz) {
    file_.write(header_);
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
    const auto dataBytes = static_cast<uint32_t>(framesWritten_ * kBytesPerSample);
    setU32(header_, 4, static_cast<uint32_t>(header_.size() - 8) + dataBytes);
    setU32(header_, header_.size() - 4, dataBytes);
    file_.writeAt(0, header_.data(), header_.size());
    file_.close();
}

} // namespace gm
