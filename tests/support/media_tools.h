// Test helpers around the ffmpeg and ffprobe programs, used to look at the files the recorder
// writes the way a user's tools would. The product never runs them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/skip_or_fail.h"

namespace gm::testing_media {

// Runs a shell command and gives its standard output (empty on failure).
inline std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline bool haveMediaTools() {
    return std::system("ffprobe -version >/dev/null 2>&1") == 0 &&
           std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

inline std::string quoted(const std::filesystem::path& p) {
    std::string q = "'";
    q += p.string();
    q += "'";
    return q;
}

// ffprobe's value of one entry (for example "stream=codec_name"), one line per stream or frame.
inline std::vector<std::string> probe(const std::filesystem::path& file, const std::string& select,
                                      const std::string& entries) {
    const std::string out = runCommand("ffprobe -v error " + select + " -show_entries " + entries +
                                       " -of default=noprint_wrappers=1:nokey=1 " + quoted(file));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The decoded picture and sound as checksums per frame, without the container's own lines.
inline std::string frameChecksums(const std::filesystem::path& file) {
    return runCommand("ffmpeg -v error -i " + quoted(file) + " -f framemd5 - | grep -v '^#'");
}

// Decoded picture as it is stored (4:2:0 planes, Y then Cb then Cr), frame after frame.
inline std::vector<uint8_t> decodePlanes(const std::filesystem::path& file) {
    const std::string out = runCommand("ffmpeg -v error -i " + quoted(file) +
                                       " -map 0:v -vsync 0 -f rawvideo -pix_fmt yuv420p -");
    return {out.begin(), out.end()};
}

// Decoded sound as mono 16-bit samples at the file's rate.
inline std::vector<int16_t> decodeSound(const std::filesystem::path& file) {
    const std::string out = runCommand("ffmpeg -v error -i " + quoted(file) + " -map 0:a -f s16le -ac 1 -");
    std::vector<int16_t> samples(out.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(out[2 * i]) |
                                          (static_cast<uint8_t>(out[2 * i + 1]) << 8));
    return samples;
}

} // namespace gm::testing_media

// Ends a test that looks at files with ffmpeg or ffprobe when they are missing: a failure under
// CI=true, a skip elsewhere.
#define GM_NEED_MEDIA_TOOLS()                                                                                \
    do {                                                                                                     \
        if (!::gm::testing_media::haveMediaTools())                                                          \
            GM_SKIP_OR_FAIL("ffmpeg and ffprobe are needed to look at the files");                           \
    } while (false)
