#include "driver/option_table.h"

#include <charconv>
#include <cmath>

#include "host/common/key_schedule.h"
#include "host/fm_capture/fm_capture_file.h"
#include "host/recorder/record_settings.h"

namespace gm {

namespace {

constexpr int kMaxWindowSide = 16384;
constexpr double kLatestUntilSeconds = 1e9;

std::filesystem::path fileKey(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

void readWindowSize(const std::string& text, Request& r) {
    const std::optional<PixelSize> size = parsePixelSize(text);
    if (!size) throw UsageError("--window-size: '" + text + "' is not WIDTHxHEIGHT in pixels, e.g. 1280x960");
    if (size->width > kMaxWindowSide || size->height > kMaxWindowSide)
        throw UsageError("--window-size: '" + text + "' is out of range (1 to 16384 on each side)");
    r.options.windowSize = *size;
}

void readScaling(const std::string& text, Request& r) {
    if (text != "sharp" && text != "nearest")
        throw UsageError("--scaling: '" + text + "' is neither sharp nor nearest");
    r.options.scaling = text == "nearest" ? Scaling::Nearest : Scaling::Sharp;
}

void readFrames(const std::string& folder, Request& r) {
    if (folder.empty()) throw UsageError("--frames: the folder name is empty");
    r.options.framesFolder = folder;
}

void readWav(const std::string& file, Request& r) {
    if (file.empty()) throw UsageError("--wav: the file name is empty");
    r.options.wavFile = file;
}

void readCapture(const std::string& file, Request& r) {
    if (!fmCaptureFormatOf(file))
        throw UsageError("--capture-fm: '" + file + "' ends neither in .vgm nor in .dro");
    // Two writers on one file would interleave their bytes.
    for (const std::string& earlier : r.options.fmCaptures)
        if (fileKey(earlier) == fileKey(file))
            throw UsageError("--capture-fm: '" + file + "' is given twice");
    r.options.fmCaptures.push_back(file);
}

void readRecord(const std::string& file, Request& r) {
    r.recordPath = file;
    r.recordAsked = true;
}

void readRecordSize(const std::string& text, Request& r) {
    r.recordSize = parsePixelSize(text);
    if (!r.recordSize)
        throw UsageError("--record-size: '" + text + "' is not WIDTHxHEIGHT in pixels, e.g. 1440x1080");
}

void readRecordFps(const std::string& text, Request& r) {
    int rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (error != std::errc() || end != text.data() + text.size() || rate < 1 || rate > kMaxRecordFps)
        throw UsageError("--record-fps: '" + text + "' is not a whole number of frames a second from 1 to " +
                         std::to_string(kMaxRecordFps) + ", e.g. 60");
    r.recordFps = rate;
}

void readKeys(const std::string& list, Request& r) {
    try {
        r.options.keys = parseKeyList(list);
    } catch (const KeyListError& error) {
        throw UsageError(error.what());
    }
}

void readUntil(const std::string& text, Request& r) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || std::isnan(seconds))
        throw UsageError("--until: '" + text + "' is not a number of seconds, e.g. --until 30");
    if (seconds < 0)
        throw UsageError("--until: '" + text + "' is negative; give the show time to stop at, e.g. 30");
    r.options.until = secondsToTicks(std::min(seconds, kLatestUntilSeconds));
}

void readFmCore(const std::string& name, Request& r) {
    const std::optional<FmCore> core = fmCoreNamed(name);
    if (!core) throw UsageError("--fm-core: '" + name + "' is neither nuked nor dosbox");
    r.options.fmCore = *core;
}

// In the order of the help: its groups appear in the order of their first option.
constexpr OptionSpec kOptions[] = {
    {"--fullscreen", nullptr, "Start fullscreen (Alt+Enter and F11 toggle at any time)", AppliesTo::Window,
     false, false, nullptr, [](const std::string&, Request& r) { r.options.fullscreen = true; }},
    {"--window-size", "WxH",
     "Initial window size, e.g. 1280x960 (default: about 3/4 of the desktop, 4:3, at least 640x480)",
     AppliesTo::Window, false, false, nullptr, readWindowSize},
    {"--scaling", "sharp|nearest", "sharp: whole-number enlargement, then smooth to size (default); nearest",
     AppliesTo::Window, false, false, nullptr, readScaling},
    {"--headless", nullptr, "No window, no audio device: as fast as possible", AppliesTo::Headless, false,
     false, nullptr, [](const std::string&, Request& r) { r.options.headless = true; }},
    {"--frames", "DIR", "Every shown frame as a PNG into DIR", AppliesTo::Headless, true, false, nullptr,
     readFrames},
    {"--wav", "FILE", "The soundtrack as a WAV file (16-bit, 48 kHz, mono)", AppliesTo::Headless, true, false,
     nullptr, readWav},
    {"--capture-fm", "FILE", "The FM register stream as .vgm or .dro, by extension (repeatable)",
     AppliesTo::Headless, true, true, nullptr, readCapture},
    {"--record", "FILE", "Video with sound: .mkv or .mp4 (see below)", AppliesTo::Headless, true, false,
     nullptr, readRecord},
    {"--record-size", "WxH", "Video size, 4:3 (default 1440x1080)", AppliesTo::Headless, false, false,
     "--record", readRecordSize},
    {"--record-fps", "N", "Constant video frame rate, e.g. 60 (default: every frame)", AppliesTo::Headless,
     false, false, "--record", readRecordFps},
    {"--keys", "LIST", "Scripted key events in show time, e.g. space@12.5,x@20+3 (see below)",
     AppliesTo::Both, false, false, nullptr, readKeys},
    {"--until", "SECONDS", "Stop after this much show time", AppliesTo::Both, false, false, nullptr,
     readUntil},
    {"--stats", nullptr, "Print frame, pacing and audio figures at exit", AppliesTo::Both, false, false,
     nullptr, [](const std::string&, Request& r) { r.options.stats = true; }},
    {"--fm-core", "nuked|dosbox", "Which FM chip emulation: nuked (default) or dosbox", AppliesTo::Both,
     false, false, nullptr, readFmCore},
    {"--dump-stream", nullptr, "Print the built-in data stream, one item per line, and exit",
     AppliesTo::Other, false, false, nullptr, [](const std::string&, Request& r) { r.dumpStream = true; }},
};

} // namespace

const char* groupName(AppliesTo where) {
    switch (where) {
    case AppliesTo::Window: return "Window";
    case AppliesTo::Headless: return "Headless";
    case AppliesTo::Both: return "Window and headless";
    case AppliesTo::Other: break;
    }
    return "Other";
}

std::span<const OptionSpec> optionTable() { return kOptions; }

void finishRequest(Request& r) {
    if (!r.recordAsked) return;
    RecordSettings settings;
    settings.path = r.recordPath;
    if (r.recordSize) settings.size = *r.recordSize;
    settings.fps = r.recordFps;
    const std::string problem = recordSettingsProblem(settings);
    if (!problem.empty()) throw UsageError(problem);
    const std::filesystem::path video = fileKey(r.recordPath);
    const bool wavToo = !r.options.wavFile.empty() && fileKey(r.options.wavFile) == video;
    bool captureToo = false;
    for (const std::string& capture : r.options.fmCaptures)
        captureToo = captureToo || fileKey(capture) == video;
    if (wavToo || captureToo)
        throw UsageError("--record: '" + r.recordPath + "' is also given to " +
                         (wavToo ? "--wav" : "--capture-fm"));
    r.options.record = settings;
}

} // namespace gm
