/*
 * Turns timed register writes into VGM commands collected in pending_, which goes to the sink in
 * blocks of about 4 KB. Each write first brings sampleNow_, the stream's position in samples, up
 * to its burst's time, then adds its three command bytes. Calls must come in time order, with
 * finish last: it can fill in the header only once the length, the tag's position and the sample
 * total are known.
 */
#include "host/fm_capture/vgm_writer.h"

#include <utility>

#include "machine/fm/fm_chip.h"

namespace gm {

namespace {

constexpr size_t kHeaderBytes = 0x100;
constexpr uint8_t kCmdYm3812Write = 0x5A;
constexpr uint8_t kCmdWait = 0x61;
constexpr uint8_t kCmdEnd = 0x66;
constexpr int64_t kLongestWait = 65535;

// Each character widened to UTF-16 (the tags are ASCII), then the closing 0.
void putUtf16(std::vector<uint8_t>& out, const std::string& text) {
    for (const char c : text) putU16(out, static_cast<uint8_t>(c));
    putU16(out, 0);
}

// Track and game both carry the title; the Japanese fields stay empty.
std::vector<uint8_t> gd3Tag(const MusicTags& tags) {
    std::vector<uint8_t> strings;
    const std::string fields[11] = {tags.title, "",        tags.title,    "", "IBM PC", "", tags.artist,
                                    "",         tags.date, "gravel-moon", ""};
    for (const std::string& f : fields) putUtf16(strings, f);
    std::vector<uint8_t> tag;
    putText(tag, "Gd3 ");
    putU32(tag, 0x100);
    putU32(tag, static_cast<uint32_t>(strings.size()));
    tag.insert(tag.end(), strings.begin(), strings.end());
    return tag;
}

} // namespace

VgmWriter::VgmWriter(const std::string& path, MusicTags tags)
    : VgmWriter(std::make_unique<OutputFile>(path), std::move(tags)) {}

VgmWriter::VgmWriter(std::unique_ptr<ByteSink> sink, MusicTags tags)
    : file_(std::move(sink)), tags_(std::move(tags)) {
    // The zeros hold the header's place, so the commands start at 0x100 and finish can overwrite
    // them there. The power-on writes are stamped 0 and open the first burst.
    const std::vector<uint8_t> header(kHeaderBytes, 0);
    file_->write(header);
    for (const FmRegisterValue& w : kFmPowerOnState) onFmWrite(0, w.reg, w.value);
}

void VgmWriter::flush() {
    file_->write(pending_);
    pending_.clear();
}

// A target at or before sampleNow_ adds nothing, which keeps the writes inside a burst free of
// waits. A wait of 65536 needs two pieces and becomes 32768 + 32768, not 65535 + 1.
void VgmWriter::waitUntil(int64_t sample) {
    const int64_t wait = sample - sampleNow_;
    if (wait <= 0) return;
    // Evenly split, so that no piece of a long wait is short.
    const int64_t pieces = (wait + kLongestWait - 1) / kLongestWait;
    for (int64_t i = 0; i < pieces; ++i) {
        const int64_t piece = wait / pieces + (i < wait % pieces ? 1 : 0);
        putU8(pending_, kCmdWait);
        putU16(pending_, static_cast<uint32_t>(piece));
    }
    sampleNow_ = sample;
}

void VgmWriter::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    waitUntil(unitsAt(bursts_.stamp(time), kVgmSampleRateHz));
    putU8(pending_, kCmdYm3812Write);
    putU8(pending_, reg);
    putU8(pending_, value);
    if (pending_.size() >= 4096) flush();
}

void VgmWriter::finish(Ticks endTime) {
    waitUntil(unitsAt(endTime, kVgmSampleRateHz));
    putU8(pending_, kCmdEnd);
    flush();
    // The position is right only after flush, as size() knows nothing of bytes still in pending_.
    const long gd3At = file_->size();
    file_->write(gd3Tag(tags_));
    const long end = file_->size();

    std::vector<uint8_t> header;
    putText(header, "Vgm ");
    header.resize(kHeaderBytes, 0);
    // The offsets at 0x04, 0x14 and 0x34 count from their own field, hence the subtractions; the
    // data offset is 0x100 - 0x34 = 0xCC.
    setU32(header, 0x04, static_cast<uint32_t>(end - 0x04));
    setU32(header, 0x08, 0x00000171);
    setU32(header, 0x14, static_cast<uint32_t>(gd3At - 0x14));
    setU32(header, 0x18, static_cast<uint32_t>(sampleNow_));
    setU32(header, 0x34, static_cast<uint32_t>(kHeaderBytes - 0x34));
    setU32(header, 0x50, kYm3812ClockHz);
    file_->writeAt(0, header.data(), header.size());
    file_->close();
}

} // namespace gm
