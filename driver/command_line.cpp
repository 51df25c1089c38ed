#include "driver/command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "data/data_stream.h"
#include "driver/run_options.h"
#include "host/fm_capture/fm_capture_file.h"

namespace gm {

namespace {

constexpr int kExitUsage = 2;
constexpr int kMaxWindowSide = 16384;
constexpr double kLatestUntilSeconds = 1e9;

// A usage error: the message names the bad argument.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr const char* kFooter = R"(Keys in the window:
  Space             the show's own key
  Esc, closing      leave at once
  Alt+Enter, F11    toggle fullscreen
  Ctrl+F5           save the current frame as gravel-moon-NNNN.png in the working folder

--keys, --until and --fm-core work in the window and headless; --fullscreen, --window-size
and --scaling only in the window; --frames, --wav, --capture-fm and --record make the run
headless (no --headless needed). Giving one where it does not apply is a usage error.

--keys LIST: comma-separated NAME@SECONDS or NAME@SECONDS+HOLD, in show time from the start:
  "space@12.5" taps space (held 0.1 s) at 12.5 s, "space@12.5+3" holds it 3 s. Names: space,
  esc, enter, tab, backspace, a-z, 0-9, f1-f12, up, down, left, right, home, end, pageup,
  pagedown, insert, delete, shift, ctrl, alt, rshift, rctrl, ralt and the punctuation keys
  (minus, equals, comma, period, slash, semicolon, apostrophe, grave, backslash, leftbracket,
  rightbracket). A scripted esc ends the show, as in the window.

--frames DIR: DIR/000001.png, 000002.png, ... (every shown frame, native size, indexed colour)
  and DIR/index.csv: a header line "frame,time_s,mode,width,height", then one line per frame.
--wav FILE: the whole run's sound, 16-bit PCM, 48 kHz, mono.
--capture-fm FILE: every FM register write with its time, from the chip's power-on state:
  FILE.vgm (VGM 1.71, YM3812, 44.1 kHz waits) or FILE.dro (DOSBox raw OPL, version 2.0).
A headless run without --until ends after the end scroller has shown its list once; with
--until it runs until that show time.

--record FILE: the show as a video with its sound, by the file's extension: .mkv (H.264 and
  FLAC) or .mp4 (H.264 and AAC), 48 kHz, picture and sound in step from show time 0 to the
  end. Every shown frame at its own time (the VGA's 70.086 Hz); --record-fps N gives a constant
  N frames a second instead, each showing the frame on screen at that moment. Scaled sharply
  to --record-size WxH, a 4:3 size with even sides (default 1440x1080). On a terminal a
  progress line on standard error shows the show time done and the speed.

Exit codes: 0 the show ended (its end, Esc, window closed, --until); 1 a run-time failure
(no display, an output that cannot be written); 2 a usage error.)";

Ticks parseUntil(const std::string& text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || std::isnan(seconds))
        throw UsageError("--until: '" + text + "' is not a number of seconds, e.g. --until 30");
    if (seconds < 0)
        throw UsageError("--until: '" + text + "' is negative; give the show time to stop at, e.g. 30");
    return secondsToTicks(std::min(seconds, kLatestUntilSeconds));
}

PixelSize parseWindowSize(const std::string& text) {
    const auto fail = [&]() -> PixelSize {
        throw UsageError("--window-size: '" + text + "' is not WIDTHxHEIGHT in pixels, e.g. 1280x960");
    };
    const size_t x = text.find('x');
    if (x == std::string::npos) return fail();
    PixelSize size;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto w = std::from_chars(begin, begin + x, size.width);
    const auto h = std::from_chars(begin + x + 1, end, size.height);
    if (x == 0 || w.ec != std::errc() || w.ptr != begin + x || h.ec != std::errc() || h.ptr != end ||
        x + 1 == text.size())
        return fail();
    if (size.width < 1 || size.height < 1 || size.width > kMaxWindowSide || size.height > kMaxWindowSide)
        throw UsageError("--window-size: '" + text + "' is out of range (1 to 16384 on each side)");
    return size;
}

// --record FILE with its --record-size and --record-fps (null when not given).
RecordSettings parseRecordSettings(const std::string& path, const std::string* size, const std::string* fps) {
    RecordSettings settings;
    settings.path = path;
    if (size != nullptr) {
        const std::optional<VideoSize> parsed = parseVideoSize(*size);
        if (!parsed)
            throw UsageError("--record-size: '" + *size + "' is not WIDTHxHEIGHT in pixels, e.g. 1440x1080");
        settings.size = *parsed;
    }
    if (fps != nullptr) {
        int rate = 0;
        const auto [end, error] = std::from_chars(fps->data(), fps->data() + fps->size(), rate);
        if (error != std::errc() || end != fps->data() + fps->size() || rate < 1 || rate > kMaxRecordFps)
            throw UsageError("--record-fps: '" + *fps +
                             "' is not a whole number of frames a second from 1 to " +
                             std::to_string(kMaxRecordFps) + ", e.g. 60");
        settings.fps = rate;
    }
    const std::string problem = recordSettingsProblem(settings);
    if (!problem.empty()) throw UsageError(problem);
    return settings;
}

void requireMode(bool given, const char* option, bool headless, bool wantHeadless) {
    if (!given || headless == wantHeadless) return;
    throw UsageError(std::string(option) + (wantHeadless
                                                ? " works only with --headless"
                                                : " works only in the window, not in a headless run"));
}

} // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{
        "Gravel Moon: a self-running DOS demo intro, re-created. Runs in a window with sound by default.",
        "gravel-moon"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("gravel-moon ") + GM_VERSION);
    app.allow_extras();

    bool headless = false;
    bool dumpStream = false;
    RunOptions options;
    std::string windowSize;
    std::string scaling = "sharp";
    std::string keys;
    std::string until;
    std::string fmCore = "nuked";
    std::string recordPath;
    std::string recordSize;
    std::string recordFps;

    app.add_flag("--fullscreen", options.fullscreen,
                 "Start fullscreen (Alt+Enter and F11 toggle at any time)")
        ->group("Window");
    auto* windowSizeOption = app.add_option("--window-size", windowSize,
                                            "Initial window size, e.g. 1280x960 (default: about 3/4 of the "
                                            "desktop, 4:3, at least 640x480)")
                                 ->type_name("WxH")
                                 ->group("Window");
    auto* scalingOption =
        app.add_option("--scaling", scaling,
                       "sharp: whole-number enlargement, then smooth to size (default); nearest")
            ->type_name("sharp|nearest")
            ->group("Window");

    app.add_flag("--headless", headless, "No window, no audio device: as fast as possible")
        ->group("Headless");
    auto* keysOption =
        app.add_option("--keys", keys, "Scripted key events in show time, e.g. space@12.5,x@20+3 (see below)")
            ->type_name("LIST")
            ->group("Window and headless");
    auto* untilOption = app.add_option("--until", until, "Stop after this much show time")
                            ->type_name("SECONDS")
                            ->group("Window and headless");
    app.add_flag("--stats", options.stats, "Print frame, pacing and audio figures at exit")
        ->group("Window and headless");
    auto* framesOption =
        app.add_option("--frames", options.framesFolder, "Every shown frame as a PNG into DIR")
            ->type_name("DIR")
            ->group("Headless");
    auto* wavOption =
        app.add_option("--wav", options.wavFile, "The soundtrack as a WAV file (16-bit, 48 kHz, mono)")
            ->type_name("FILE")
            ->group("Headless");
    auto* captureOption = app.add_option("--capture-fm", options.fmCaptures,
                                         "The FM register stream as .vgm or .dro, by extension (repeatable)")
                              ->type_name("FILE")
                              ->allow_extra_args(false)
                              ->group("Headless");
    app.add_option("--fm-core", fmCore, "Which FM chip emulation: nuked (default) or dosbox")
        ->type_name("nuked|dosbox")
        ->group("Window and headless");
    auto* recordOption = app.add_option("--record", recordPath, "Video with sound: .mkv or .mp4 (see below)")
                             ->type_name("FILE")
                             ->group("Headless");
    auto* recordSizeOption =
        app.add_option("--record-size", recordSize, "Video size, 4:3 (default 1440x1080)")
            ->type_name("WxH")
            ->group("Headless");
    auto* recordFpsOption =
        app.add_option("--record-fps", recordFps, "Constant video frame rate, e.g. 60 (default: every frame)")
            ->type_name("N")
            ->group("Headless");

    app.add_flag("--dump-stream", dumpStream, "Print the built-in data stream, one item per line, and exit")
        ->group("Other");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("gravel-moon %s\n", GM_VERSION);
        return 0;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "gravel-moon: %s (see gravel-moon --help)\n", error.what());
        return kExitUsage;
    }

    if (dumpStream) {
        for (int16_t item : sections::kStream) std::printf("%d\n", item);
        return 0;
    }

    try {
        const std::vector<std::string> extras = app.remaining();
        if (!extras.empty()) {
            const std::string& first = extras.front();
            throw UsageError(first.starts_with("-") ? "unknown option '" + first + "'"
                                                    : "unexpected argument '" + first + "'");
        }
        // A run that writes files is a headless run, whether or not --headless was given.
        const bool writesFiles = framesOption->count() > 0 || wavOption->count() > 0 ||
                                 captureOption->count() > 0 || recordOption->count() > 0;
        if (writesFiles) headless = true;
        options.headless = headless;
        requireMode(options.fullscreen, "--fullscreen", headless, false);
        requireMode(windowSizeOption->count() > 0, "--window-size", headless, false);
        requireMode(scalingOption->count() > 0, "--scaling", headless, false);
        requireMode(framesOption->count() > 0, "--frames", headless, true);
        requireMode(wavOption->count() > 0, "--wav", headless, true);
        requireMode(captureOption->count() > 0, "--capture-fm", headless, true);
        if (wavOption->count() > 0 && options.wavFile.empty())
            throw UsageError("--wav: the file name is empty");
        std::set<std::filesystem::path> captureFiles;
        for (const std::string& capture : options.fmCaptures) {
            if (!fmCaptureFormatOf(capture))
                throw UsageError("--capture-fm: '" + capture + "' ends neither in .vgm nor in .dro");
            // Two writers on one file would interleave their bytes.
            if (!captureFiles.insert(std::filesystem::absolute(capture).lexically_normal()).second)
                throw UsageError("--capture-fm: '" + capture + "' is given twice");
        }
        const std::optional<FmCore> core = fmCoreNamed(fmCore);
        if (!core) throw UsageError("--fm-core: '" + fmCore + "' is neither nuked nor dosbox");
        options.fmCore = *core;
        if (framesOption->count() > 0 && options.framesFolder.empty())
            throw UsageError("--frames: the folder name is empty");
        requireMode(recordOption->count() > 0, "--record", headless, true);
        for (const CLI::Option* option : {recordSizeOption, recordFpsOption})
            if (option->count() > 0 && recordOption->count() == 0)
                throw UsageError(option->get_name() + " works only with --record");
        if (recordOption->count() > 0) {
            options.record =
                parseRecordSettings(recordPath, recordSizeOption->count() > 0 ? &recordSize : nullptr,
                                    recordFpsOption->count() > 0 ? &recordFps : nullptr);
            const std::filesystem::path video = std::filesystem::absolute(recordPath).lexically_normal();
            const bool wavToo = !options.wavFile.empty() &&
                                std::filesystem::absolute(options.wavFile).lexically_normal() == video;
            if (wavToo || captureFiles.contains(video))
                throw UsageError("--record: '" + recordPath + "' is also given to " +
                                 (wavToo ? "--wav" : "--capture-fm"));
        }
        if (untilOption->count() > 0) options.until = parseUntil(until);
        if (keysOption->count() > 0) options.keys = parseKeyList(keys);
        if (windowSizeOption->count() > 0) options.windowSize = parseWindowSize(windowSize);
        if (scaling != "sharp" && scaling != "nearest")
            throw UsageError("--scaling: '" + scaling + "' is neither sharp nor nearest");
        options.scaling = scaling == "nearest" ? Scaling::Nearest : Scaling::Sharp;
    } catch (const std::runtime_error& error) { // UsageError, KeyListError
        std::fprintf(stderr, "gravel-moon: %s (see gravel-moon --help)\n", error.what());
        return kExitUsage;
    }

    return headless ? runHeadless(options) : runWindow(options);
}

} // namespace gm
