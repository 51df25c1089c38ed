/*
 * Turns timed FM register writes into a DRO capture: a header, a codemap, then pairs of bytes that
 * are each either a delay or a register's index and value. The pairs gather in memory because the
 * header in front of them needs their count and the total length, known only in finish(), which
 * writes everything and closes the sink and so must come last.
 */
#include "host/fm_capture/dro_writer.h"

#include "machine/fm/fm_chip.h"

namespace gm {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kLongDelayMs = 256;

} // namespace

std::array<uint8_t, 122> droCodemap() {
    std::array<uint8_t, 122> map{};
    // 5 single registers, 18 operators times 5 bases and 9 channels times 3 bases fill the 122
    // places exactly.
    size_t i = 0;
    for (int r : {0x01, 0x04, 0x05, 0x08, 0xBD}) map[i++] = static_cast<uint8_t>(r);
    for (int op : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21})
        for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) map[i++] = static_cast<uint8_t>(base + op);
    for (uint8_t ch = 0; ch < 9; ++ch)
        for (int base : {0xA0, 0xB0, 0xC0}) map[i++] = static_cast<uint8_t>(base + ch);
    return map;
}

DroWriter::DroWriter(const std::string& path) : DroWriter(std::make_unique<OutputFile>(path)) {}

DroWriter::DroWriter(std::unique_ptr<ByteSink> sink) : file_(std::move(sink)) {
    indexOfRegister_.fill(-1);
    const auto map = droCodemap();
    for (size_t i = 0; i < map.size(); ++i) indexOfRegister_[map[i]] = static_cast<int16_t>(i);
    // Needs the index table filled above, as these writes take the ordinary path at time 0.
    for (const FmRegisterValue& w : kFmPowerOnState) onFmWrite(0, w.reg, w.value);
}

void DroWriter::delayUntil(int64_t ms) {
    int64_t delay = ms - msNow_;
    // A byte holds the count less one, so one pair covers up to 256 blocks. A delay of 600 ms
    // becomes 2 blocks (byte 1) and a short delay of 88 ms (byte 87).
    while (delay >= kLongDelayMs) {
        const int64_t blocks = std::min<int64_t>(delay / kLongDelayMs, 256);
        pairs_.push_back(kDroLongDelayCode);
        pairs_.push_back(static_cast<uint8_t>(blocks - 1));
        delay -= blocks * kLongDelayMs;
    }
    if (delay > 0) {
        pairs_.push_back(kDroShortDelayCode);
        pairs_.push_back(static_cast<uint8_t>(delay - 1));
    }
    msNow_ = std::max(msNow_, ms);
}

void DroWriter::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    const int16_t index = indexOfRegister_[reg];
    // Leaves before any delay is written, so the time up to here falls to the next mapped write.
    if (index < 0) {
        ++unmapped_;
        return;
    }
    delayUntil(unitsAt(bursts_.stamp(time), kMsPerSecond));
    pairs_.push_back(static_cast<uint8_t>(index));
    pairs_.push_back(value);
}

void DroWriter::finish(Ticks endTime) {
    // The last notes keep sounding until the show ends.
    delayUntil(unitsAt(endTime, kMsPerSecond));
    const int64_t lengthMs = msNow_;
    const auto map = droCodemap();
    std::vector<uint8_t> header;
    putText(header, "DBRAWOPL");
    putU16(header, 2);
    putU16(header, 0);
    putU32(header, static_cast<uint32_t>(pairs_.size() / 2));
    putU32(header, static_cast<uint32_t>(lengthMs));
    putU8(header, 0); // OPL2
    putU8(header, 0); // interleaved
    putU8(header, 0); // not compressed
    putU8(header, kDroShortDelayCode);
    putU8(header, kDroLongDelayCode);
    putU8(header, static_cast<uint32_t>(map.size()));
    header.insert(header.end(), map.begin(), map.end());
    file_->write(header);
    file_->write(pairs_);
    file_->close();
}

} // namespace gm
