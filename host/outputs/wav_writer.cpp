#include "host/outputs/wav_writer.h"

#include <algorithm>

#include "machine/fm/fm_chip.h"

namespace gm {

namespace {

constexpr int kChannels = 1;
constexpr int kBytesPerSample = 2;
// The ds64 chunk's body: RIFF size, data size and sample count in 64 bits, and an empty table.
constexpr uint32_t kDs64Bytes = 28;
constexpr size_t kDs64At = 12;
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

void setU64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    setU32(out, at, static_cast<uint32_t>(v));
    setU32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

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
    putText(h, "JUNK"); // the place of a ds64 chunk, should the sizes outgrow 32 bits
    putU32(h, kDs64Bytes);
    h.resize(h.size() + kDs64Bytes, 0);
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

WavWriter::WavWriter(const std::string& path, const MusicTags& tags, uint64_t largestRiffSize)
    : WavWriter(std::make_unique<OutputFile>(path), tags, largestRiffSize) {}

WavWriter::WavWriter(std::unique_ptr<ByteSink> sink, const MusicTags& tags, uint64_t largestRiffSize)
    : file_(std::move(sink)), header_(wavHeader(tags)), largestRiffSize_(largestRiffSize),
      resampler_(AV_SAMPLE_FMT_S16, kWavSampleRateHz) {
    file_->write(header_);
    if (!resampler_.valid()) throw OutputError("cannot set up the resampler for " + file_->path());
}

WavWriter::~WavWriter() = default;

void WavWriter::convert(std::span<const int16_t> samples) {
    const int made = resampler_.convert(samples);
    if (made <= 0) return;
    file_->write(resampler_.output(), static_cast<size_t>(made) * kBytesPerSample);
    framesWritten_ += made;
}

void WavWriter::onAudio(std::span<const int16_t> samples) {
    constexpr size_t kChunk = 8192;
    for (size_t at = 0; at < samples.size(); at += kChunk) {
        const size_t n = std::min(kChunk, samples.size() - at);
        convert(samples.subspan(at, n));
    }
}

void WavWriter::onLeadIn(const SoundLead& lead) { resampler_.startAt(lead.firstSample, lead.start); }

void WavWriter::finish(Ticks) {
    convert({});
    // 16-bit samples: the data is of even length and needs no pad byte.
    const auto dataBytes = static_cast<uint64_t>(framesWritten_) * kBytesPerSample;
    const uint64_t riffBytes = header_.size() - 8 + dataBytes;
    if (riffBytes <= largestRiffSize_) {
        setU32(header_, 4, static_cast<uint32_t>(riffBytes));
        setU32(header_, header_.size() - 4, static_cast<uint32_t>(dataBytes));
    } else {
        std::copy_n("RF64", 4, header_.begin());
        setU32(header_, 4, kSizeInDs64);
        std::copy_n("ds64", 4, header_.begin() + kDs64At);
        setU64(header_, kDs64At + 8, riffBytes);
        setU64(header_, kDs64At + 16, dataBytes);
        setU64(header_, kDs64At + 24, static_cast<uint64_t>(framesWritten_));
        setU32(header_, kDs64At + 32, 0); // no table of other chunks' sizes
        setU32(header_, header_.size() - 4, kSizeInDs64);
    }
    file_->writeAt(0, header_.data(), header_.size());
    file_->close();
}

} // namespace gm
