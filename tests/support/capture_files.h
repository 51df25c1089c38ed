// Readers for the files a run writes, for tests: the register writes of a VGM or DRO capture
// with their times, and the header and samples of a WAV file.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace gm::testing {

// A file that cannot be opened gives an empty vector, so a parser that reads its header through
// `at()` then throws instead of returning made-up content.
inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, with bounds-checked access: reading past the end throws std::out_of_range. The
// result is 32 bits wide so that the caller below can shift it by 16 without losing bits.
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
    // Length of each wait command in file order, kept apart so that tests can see how a pause was
    // split as well as its total.
    std::vector<int64_t> waits;
    int64_t endSample = 0;
    // Stays false when the data runs out or an unknown command stops the parse, so a test can tell
    // a complete stream from a cut one.
    bool ended = false;
    // Offset just past the end command, or of the place where parsing stopped.
    size_t endOfData = 0;
};

inline VgmContent parseVgm(const std::vector<uint8_t>& b) {
    VgmContent c;
    // The offset is stored relative to its own field: a stored 0x4C puts the first command at
    // 0x80.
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
            // The one-byte waits: 735 samples is 1/60 s and 882 is 1/50 s at 44.1 kHz, while 0x70
            // to 0x7F wait 1 to 16 samples, the low nibble plus one.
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

// The eleven strings of a VGM file's GD3 tag (ASCII characters of the UTF-16 text).
inline std::vector<std::string> gd3Fields(const std::vector<uint8_t>& b) {
    std::vector<std::string> fields;
    const size_t gd3 = 0x14 + u32At(b, 0x14);
    // The tag's length counts only the text after its 12-byte header, so the header is added to
    // find the end.
    const size_t end = gd3 + 12 + u32At(b, gd3 + 8);
    std::string field;
    for (size_t at = gd3 + 12; at + 1 < end && at + 1 < b.size(); at += 2) {
        if (u16At(b, at) == 0) {
            // A zero code unit ends a string, so empty fields are kept as empty strings and the
            // positions of later ones do not shift.
            fields.push_back(field);
            field.clear();
        } else {
            field += static_cast<char>(u16At(b, at));
        }
    }
    return fields;
}

struct DroContent {
    std::vector<uint8_t> codemap;
    std::vector<TimedWrite> writes;
    int64_t endMs = 0;
    // Counts delay pairs as well as register writes, so it can be compared with a pair count in
    // the file's header.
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
        // Delay codes are tested before the register map is consulted, since they share the index
        // byte with it. Both store one less than their count: a long delay of 1 and a short one of
        // 9 add 512 + 10 = 522 ms.
        if (index == shortDelay) {
            now += value + 1;
        } else if (index == longDelay) {
            now += (value + 1) * 256;
        } else {
            // The low seven bits index the map, whose entry is the real register; bit 7 is
            // ignored. An index beyond the map throws.
            c.writes.push_back({now, c.codemap.at(index & 0x7F), value});
        }
    }
    c.endMs = now;
    return c;
}

inline uint64_t u64At(const std::vector<uint8_t>& b, size_t at) {
    return u32At(b, at) | (static_cast<uint64_t>(u32At(b, at + 4)) << 32);
}

// A WAV or RF64 file read chunk by chunk, as a player reads it: the ds64 sizes stand for the
// 32-bit ones set to FFFFFFFFh.
struct WavContent {
    std::string form; // "RIFF" or "RF64"
    uint64_t riffSize = 0;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    std::vector<std::string> chunks;                       // the ids in file order
    std::vector<std::pair<std::string, std::string>> info; // LIST/INFO ids and texts
    // The size the file declares, which can exceed what `samples` holds if the file is cut short.
    uint64_t dataBytes = 0;
    // In file order, so the channels of a multichannel file are interleaved.
    std::vector<int16_t> samples;
};

inline WavContent parseWav(const std::vector<uint8_t>& b) {
    WavContent w;
    // Too short for the form header: the result stays empty, with no chunks.
    if (b.size() < 12) return w;
    w.form.assign(b.begin(), b.begin() + 4);
    w.riffSize = u32At(b, 4);
    uint64_t ds64Data = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        uint64_t size = u32At(b, at + 4);
        const size_t body = at + 8;
        w.chunks.push_back(id);
        if (id == "ds64") {
            // The 64-bit size replaces the header's only when that holds the marker value. The
            // data size is kept for later, as its chunk comes after this one.
            if (w.riffSize == 0xFFFFFFFF) w.riffSize = u64At(b, body);
            ds64Data = u64At(b, body + 8);
        } else if (id == "fmt ") {
            w.channels = static_cast<uint16_t>(u16At(b, body + 2));
            w.sampleRate = u32At(b, body + 4);
            w.bits = static_cast<uint16_t>(u16At(b, body + 14));
        } else if (id == "LIST" && std::string(b.begin() + static_cast<long>(body),
                                               b.begin() + static_cast<long>(body) + 4) == "INFO") {
            for (size_t item = body + 4; item + 8 <= body + size;) {
                const uint32_t length = u32At(b, item + 4);
                const auto text = b.begin() + static_cast<long>(item) + 8;
                std::string value(text, text + length);
                // Drops the terminator and any padding zeros. For a text of zeros alone the search
                // gives npos, and npos + 1 wraps to 0, so the whole string is erased.
                value.erase(value.find_last_not_of('\0') + 1);
                w.info.emplace_back(
                    std::string(b.begin() + static_cast<long>(item), b.begin() + static_cast<long>(item) + 4),
                    value);
                item += 8 + length + (length % 2);
            }
        } else if (id == "data") {
            // `size` itself is replaced, because the step to the next chunk below also depends on
            // it.
            if (size == 0xFFFFFFFF && ds64Data != 0) size = ds64Data;
            w.dataBytes = size;
            // Bounded by the declared size and by the file's real end, so a truncated file yields
            // the whole samples it has.
            for (size_t i = 0; i + 1 < size && body + i + 1 < b.size(); i += 2)
                w.samples.push_back(static_cast<int16_t>(u16At(b, body + i)));
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte that the size
        // does not count: 5 bytes of body advance by 6.
        at = body + size + (size % 2);
    }
    return w;
}

} // namespace gm::testing
