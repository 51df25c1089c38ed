// Readers for the files a run writes, for tests: the register writes of a VGM or DRO capture
// with their times, and the header and samples of a WAV file.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gm::testing {

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t u16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8);
}
inline uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return u16At(b, at) | (u16At(b, at + 2) << 16);
}

struct TimedWrite {
    int64_t time = 0; // in the format's units: 44.1 kHz samples (VGM) or ms (DRO)
    uint8_t reg = 0;
    uint8_t value = 0;
};

struct VgmContent {
    std::vector<TimedWrite> writes;
    std::vector<int64_t> waits;
    int64_t endSample = 0;
    bool ended = false;
    size_t endOfData = 0;
};

inline VgmContent parseVgm(const std::vector<uint8_t>& b) {
    VgmContent c;
    size_t at = 0x34 + u32At(b, 0x34);
    int64_t now = 0;
    while (at < b.size() && !c.ended) {
        const uint8_t cmd = b[at];
        if (cmd == 0x5A) {
            c.writes.push_back({now, b.at(at + 1), b.at(at + 2)});
            at += 3;
        } else if (cmd == 0x61) {
            c.waits.push_back(u16At(b, at + 1));
            now += c.waits.back();
            at += 3;
        } else if (cmd == 0x62 || cmd == 0x63 || (cmd & 0xF0) == 0x70) {
            c.waits.push_back(cmd == 0x62 ? 735 : cmd == 0x63 ? 882 : (cmd & 15) + 1);
            now += c.waits.back();
            at += 1;
        } else if (cmd == 0x66) {
            c.ended = true;
            at += 1;
        } else {
            break; // a command this program never writes
        }
    }
    c.endSample = now;
    c.endOfData = at;
    return c;
}

struct DroContent {
    std::vector<uint8_t> codemap;
    std::vector<TimedWrite> writes;
    int64_t endMs = 0;
    size_t pairs = 0;
};

inline DroContent parseDro(const std::vector<uint8_t>& b) {
    DroContent c;
    const uint8_t shortDelay = b.at(0x17), longDelay = b.at(0x18);
    const size_t mapLength = b.at(0x19);
    c.codemap.assign(b.begin() + 0x1A, b.begin() + 0x1A + static_cast<long>(mapLength));
    int64_t now = 0;
    for (size_t at = 0x1A + mapLength; at + 1 < b.size(); at += 2) {
        ++c.pairs;
        const uint8_t index = b[at], value = b[at + 1];
        if (index == shortDelay) {
            now += value + 1;
        } else if (index == longDelay) {
            now += (value + 1) * 256;
        } else {
            c.writes.push_back({now, c.codemap.at(index & 0x7F), value});
        }
    }
    c.endMs = now;
    return c;
}

struct WavContent {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

inline WavContent parseWav(const std::vector<uint8_t>& b) {
    WavContent w;
    w.channels = static_cast<uint16_t>(u16At(b, 22));
    w.sampleRate = u32At(b, 24);
    w.bits = static_cast<uint16_t>(u16At(b, 34));
    const uint32_t bytes = u32At(b, 40);
    for (size_t i = 0; i + 1 < bytes && 44 + i + 1 < b.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(u16At(b, 44 + i)));
    return w;
}

} // namespace gm::testing
