/*
 * Turns the text given to command-line options into settings in a Request, then checks those
 * settings against one another. kOptions ties each option's name and help to a handler, which
 * judges its own text, throws UsageError when it is unusable and otherwise stores the result. What
 * depends on other options is only parked in the Request: the video's path, size, rate and
 * quality, whether --from was given, and which scope option came first. finishRequest therefore
 * has to run after the last handler, so that the order of options on the command line does not
 * matter. It compares the output paths, times and view, and is the one place that fills
 * options.record, without which no video is made.
 */
#include "driver/option_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "host/common/file_names.h"
#include "host/common/show_seconds.h"
#include "host/control/key_schedule.h"
#include "host/fm_capture/fm_capture_file.h"
#include "host/outputs/music_view_size.h"
#include "host/recorder/record_settings.h"
#include "host/window/display_geometry.h"

namespace gm {

namespace {

// The range message in readWindowSize spells this number out, so the two have to change together.
constexpr int kMaxWindowSide = 16384;
// A VGM file counts time in samples at 44.1 kHz in 32 bits: about 27 hours.
constexpr double kLongestVgmSeconds = 4294967295.0 / 44100.0;

std::string sizeText(PixelSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A show time as the user would write it: "20", "11.99", "115.029".
std::string secondsText(Ticks t) {
    char text[32];
    // Six significant digits without trailing zeros: 115.029 stays whole, while 12345.678 is
    // written as 12345.7. The text is for messages and is not read back as a time.
    std::snprintf(text, sizeof text, "%.6g", ticksToSeconds(t));
    return text;
}

// Makes the path absolute and folds "." and ".." by text alone, so "a.wav" and "./x/../a.wav" give
// the same key even when neither file exists yet. Links are left to the caller.
std::filesystem::path fileKey(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

void readWindowSize(const std::string& text, Request& r) {
    const std::optional<PixelSize> size = parsePixelSize(text);
    if (!size) throw UsageError("--window-size: '" + text + "' is not WIDTHxHEIGHT in pixels, e.g. 1280x960");
    // Too large is an error, while too small is corrected further down with a note, so a small
    // request still starts the show.
    if (size->width > kMaxWindowSide || size->height > kMaxWindowSide)
        throw UsageError("--window-size: '" + text + "' is out of range (1 to 16384 on each side)");
    r.options.windowSize = *size;
    if (size->width >= kMinimumWindow.width && size->height >= kMinimumWindow.height) return;
    // Each side is raised on its own, so the shape asked for can change: with a minimum of
    // 640x480, 320x600 becomes 640x600.
    const PixelSize raised{std::max(size->width, kMinimumWindow.width),
                           std::max(size->height, kMinimumWindow.height)};
    // A note rather than an exception: the run goes on, and the user can be told which size was
    // used instead.
    r.notes.push_back("--window-size " + sizeText(*size) + " is below the smallest window, " +
                      sizeText(kMinimumWindow) + "; raised to " + sizeText(raised));
    r.options.windowSize = raised;
}

void readScaling(const std::string& text, Request& r) {
    // Unknown words are refused first, so the choice below can treat whatever is not "nearest" as
    // "sharp".
    if (text != "sharp" && text != "nearest")
        throw UsageError("--scaling: '" + text + "' is neither sharp nor nearest");
    r.options.scaling = text == "nearest" ? Scaling::Nearest : Scaling::Sharp;
}

void readFrames(const std::string& folder, Request& r) {
    // The run takes an empty framesFolder to mean that no frames were asked for, so an empty name
    // let through here would be ignored without a word. The same holds for the empty names refused
    // by --wav, --stems and --save-keys.
    if (folder.empty()) throw UsageError("--frames: the folder name is empty");
    r.options.framesFolder = folder;
}

void readWav(const std::string& file, Request& r) {
    if (file.empty()) throw UsageError("--wav: the file name is empty");
    if (!hasExtension(file, ".wav"))
        throw UsageError("--wav: '" + file + "' does not end in .wav; the sound is written as a WAV file");
    r.options.wavFile = file;
}

void readStems(const std::string& folder, Request& r) {
    if (folder.empty()) throw UsageError("--stems: the folder name is empty");
    r.options.stemsFolder = folder;
}

// Repeatable, so each file is added to the list instead of replacing the one before.
// HeadlessOutputs::open dereferences fmCaptureFormatOf for each path without testing it and relies
// on this check.
void readCapture(const std::string& file, Request& r) {
    if (!fmCaptureFormatOf(file))
        throw UsageError("--capture-fm: '" + file + "' ends neither in .vgm nor in .dro");
    r.options.fmCaptures.push_back(file);
}

// Only remembers the request. The size, rate and quality may come later on the command line, so
// finishRequest puts the settings together and checks them as a whole.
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
    // from_chars stops at the first character that does not fit, so the whole text counts as a
    // number only if the end was reached: "59.94" stops at the point and "60fps" at the "f", and
    // both are refused. A number too big for an int comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || rate < 1 || rate > kMaxRecordFps)
        throw UsageError("--record-fps: '" + text + "' is not a whole number of frames a second from 1 to " +
                         std::to_string(kMaxRecordFps) + ", e.g. 60");
    r.recordFps = rate;
}

void readRecordQuality(const std::string& text, Request& r) {
    // Zero is a valid quality here, so the start value lies outside the range; from_chars leaves
    // it untouched when there is no number to read.
    int quality = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), quality);
    if (error != std::errc() || end != text.data() + text.size() || quality < 0 ||
        quality > kMaxRecordQuality)
        throw UsageError("--record-quality: '" + text + "' is not a whole number from 0 (best) to " +
                         std::to_string(kMaxRecordQuality) + " (smallest), e.g. 23");
    r.recordQuality = quality;
}

void readView(const std::string& text, Request& r) {
    if (text != "show" && text != "music" && text != "scopes")
        throw UsageError("--view: '" + text + "' is none of show, music and scopes");
    // The words were checked above, so the last branch is reached by "show" alone.
    r.options.view = text == "music"    ? CaptureView::Music
                     : text == "scopes" ? CaptureView::Scopes
                                        : CaptureView::Show;
}

// A whole number from `least` to `most` for `option`, or a usage error that says what it takes.
int readWholeNumber(const char* option, const std::string& text, int least, int most, const char* unit,
                    const char* example) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The same strict reading as for --record-fps: no leading space or plus sign, nothing after
    // the digits, and both limits are allowed values.
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        throw UsageError(std::string(option) + ": '" + text + "' is not a whole number of " + unit +
                         " from " + std::to_string(least) + " to " + std::to_string(most) + ", e.g. " +
                         example);
    return value;
}

void readScopeWindow(const std::string& text, Request& r) {
    r.options.scopes.windowMs =
        readWholeNumber("--scope-window", text, kMinScopeWindowMs, kMaxScopeWindowMs, "milliseconds", "40");
    // Keeps the first scope option given, so that finishRequest can name it if the view turns out
    // to draw no scopes. The pointer is to a string literal and stays valid.
    if (r.scopeOption == nullptr) r.scopeOption = "--scope-window";
}

void readScopeLine(const std::string& text, Request& r) {
    r.options.scopes.lineWidthPx = readWholeNumber("--scope-line", text, 1, kMaxScopeLinePx, "pixels", "2");
    if (r.scopeOption == nullptr) r.scopeOption = "--scope-line";
}

void readKeys(const std::string& list, Request& r) {
    try {
        // A leading "@" makes the rest a file name; otherwise the text is the list itself. Both
        // ways report trouble as KeyListError, which is passed on as a UsageError with its message
        // unchanged.
        r.options.keys = list.starts_with('@') ? readKeyListFile(list.substr(1)) : parseKeyList(list);
    } catch (const KeyListError& error) {
        throw UsageError(error.what());
    }
}

void readSaveKeys(const std::string& file, Request& r) {
    if (file.empty()) throw UsageError("--save-keys: the file name is empty");
    r.options.saveKeys = file;
}

// A show time in seconds for `option`, from 0 to the latest show time.
Ticks readShowTime(const char* option, const std::string& text) {
    const std::string name(option);
    const std::optional<double> seconds = readShowSeconds(text);
    // Reads the text again without its minus sign, only to choose the better message: "-5" fails
    // but "5" is a time, so it is called negative, while "-abc" fails both times and falls through
    // to the next message. Text without a minus sign is simply read twice with the same result.
    if (!seconds && readShowSeconds(text.substr(text.starts_with('-') ? 1 : 0)))
        throw UsageError(name + ": '" + text + "' is negative; give a show time, e.g. 30");
    if (!seconds)
        throw UsageError(name + ": '" + text + "' is not a number of seconds, e.g. " + name + " 30");
    if (*seconds > kLatestShowSeconds)
        throw UsageError(name + ": '" + text + "' is past the latest stop time, 1000000 seconds");
    return secondsToTicks(*seconds);
}

void readUntil(const std::string& text, Request& r) { r.options.until = readShowTime("--until", text); }

void readFrom(const std::string& text, Request& r) {
    r.options.from = readShowTime("--from", text);
    // The start time alone cannot show whether the user gave it, and finishRequest needs to know
    // which of the two options to blame.
    r.fromAsked = true;
}

// Whether the core can give each channel's signal, as the stems and the music view need, is tested
// in runHeadless once the chip exists.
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
    {"--scaling", "sharp|nearest",
     "sharp: whole-number enlargement, then smooth to size (default); nearest: every pixel a block of whole "
     "screen pixels",
     AppliesTo::Window, false, false, nullptr, readScaling},
    {"--headless", nullptr, "No window, no audio device: as fast as possible", AppliesTo::Headless, false,
     false, nullptr, [](const std::string&, Request& r) { r.options.headless = true; }},
    {"--frames", "DIR", "Every shown frame as a PNG into DIR (a new or empty folder)", AppliesTo::Headless,
     true, false, nullptr, readFrames},
    {"--overwrite", nullptr, "Let --frames replace the frames and index.csv already in DIR",
     AppliesTo::Headless, false, false, "--frames",
     [](const std::string&, Request& r) { r.options.overwriteFrames = true; }},
    {"--wav", "FILE", "The soundtrack as a WAV file (16-bit, 48 kHz, mono)", AppliesTo::Headless, true, false,
     nullptr, readWav},
    {"--stems", "DIR",
     "Each FM channel's sound as DIR/channel-1.wav ... channel-9.wav, as --wav writes the mix (a new or "
     "empty folder; a channel silent the whole run gets no file)",
     AppliesTo::Headless, true, false, nullptr, readStems},
    {"--capture-fm", "FILE", "The FM register stream as .vgm or .dro, by extension (repeatable)",
     AppliesTo::Headless, true, true, nullptr, readCapture},
    {"--record", "FILE", "Video with sound: .mkv or .mp4 (see below)", AppliesTo::Headless, true, false,
     nullptr, readRecord},
    {"--record-size", "WxH", "Video size, 4:3 (default 1440x1080)", AppliesTo::Headless, false, false,
     "--record", readRecordSize},
    {"--record-fps", "N", "Constant video frame rate, e.g. 60 (default: every frame)", AppliesTo::Headless,
     false, false, "--record", readRecordFps},
    {"--record-quality", "Q",
     "H.264 constant rate factor from 0 (lossless, largest) to 51 (smallest); 6 more about halve the "
     "file (default 16)",
     AppliesTo::Headless, false, false, "--record", readRecordQuality},
    {"--view", "show|music|scopes",
     "What --frames and --record picture: show, the show alone (default); music, the show at 4:3 beside "
     "the music view (the channels' scopes and the pattern); scopes, the sounding channels' scopes alone "
     "with the row heard along the bottom; music and scopes at 1920x1080, the frames as RGB PNGs",
     AppliesTo::Headless, false, false, "--frames or --record", readView},
    {"--scope-window", "MS", "How much sound each scope shows, 20 to 100 ms (default 40)",
     AppliesTo::Headless, false, false, "--view", readScopeWindow},
    {"--scope-line", "PX",
     "The scopes' lines, 1 to 4 pixels wide, smooth at their edges when wider (default 1)",
     AppliesTo::Headless, false, false, "--view", readScopeLine},
    {"--keys", "LIST", "Scripted key events in show time, e.g. space@12.5,x@20+3, or @FILE (see below)",
     AppliesTo::Both, false, false, nullptr, readKeys},
    {"--save-keys", "FILE", "Write the run's key events as a key list that replays it (--keys @FILE)",
     AppliesTo::Both, false, false, nullptr, readSaveKeys},
    {"--until", "SECONDS", "Stop after this much show time (at most 1000000)", AppliesTo::Both, false, false,
     nullptr, readUntil},
    {"--from", "SECONDS",
     "Start the outputs at this show time: the show runs ahead to it without writing (frames keep their "
     "numbers)",
     AppliesTo::Headless, false, false, nullptr, readFrom},
    {"--stats", nullptr, "Print frame, pacing and audio figures at exit", AppliesTo::Both, false, false,
     nullptr, [](const std::string&, Request& r) { r.options.stats = true; }},
    {"--fm-core", "nuked|dosbox", "Which FM chip emulation: nuked (default) or dosbox", AppliesTo::Both,
     false, false, nullptr, readFmCore},
    {"--dump-stream", nullptr, "Print the built-in data stream, one item per line, and exit",
     AppliesTo::Other, false, false, nullptr, [](const std::string&, Request& r) { r.dumpStream = true; }},
};

// One file or folder a run writes, with the option that asked for it.
struct OutputTarget {
    // Points to a string literal, so it needs no owner; compare it as text, not as a pointer.
    const char* option;
    std::string path;
};

// The order decides which of two clashing outputs is named first in a message. Folders come before
// files, and --capture-fm is the one option that can appear more than once.
std::vector<OutputTarget> outputTargets(const Request& r) {
    std::vector<OutputTarget> targets;
    if (!r.options.framesFolder.empty()) targets.push_back({"--frames", r.options.framesFolder});
    if (!r.options.stemsFolder.empty()) targets.push_back({"--stems", r.options.stemsFolder});
    if (!r.options.wavFile.empty()) targets.push_back({"--wav", r.options.wavFile});
    for (const std::string& capture : r.options.fmCaptures) targets.push_back({"--capture-fm", capture});
    if (r.recordAsked) targets.push_back({"--record", r.recordPath});
    return targets;
}

// True when both name files that exist and are one file (a hard link, a symbolic link).
bool sameExistingFile(const std::string& a, const std::string& b) {
    // The word struct is needed because the function stat has the same name.
    struct stat first {
    }, second{};
    // An inode number is unique only within its device, so both have to match. If either file is
    // missing the answer is false, and new files are told apart by their paths alone.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Compares whole path components, not characters: /a/out holds /a/out/x.wav, but not
// /a/out2/x.wav, where "out" and "out2" differ. The folder counts as inside itself, so callers
// test for equal paths first.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

// The outputs that write a folder of files.
bool isFolder(std::string_view option) { return option == "--frames" || option == "--stems"; }

// Two outputs on one file would overwrite each other: refused before anything is written,
// whether the names are the same or name one file, and a file inside a folder of files too.
void checkOutputsApart(const Request& r) {
    // Every pair is looked at once, with b the later target and a the earlier one, and the first
    // clash found ends the check.
    const std::vector<OutputTarget> targets = outputTargets(r);
    for (size_t later = 0; later < targets.size(); ++later) {
        const OutputTarget& b = targets[later];
        // Resolves links in the part of the path that exists and accepts a rest that does not, so
        // a new file reached through a linked folder gets the same key as by its direct path.
        const std::filesystem::path bKey = std::filesystem::weakly_canonical(fileKey(b.path));
        for (size_t earlier = 0; earlier < later; ++earlier) {
            const OutputTarget& a = targets[earlier];
            const std::filesystem::path aKey = std::filesystem::weakly_canonical(fileKey(a.path));
            const bool oneFile = aKey == bKey || sameExistingFile(a.path, b.path);
            // The string_view makes this a comparison of text instead of addresses. Two targets
            // with one option can only be two --capture-fm files.
            if (oneFile && std::string_view(a.option) == b.option)
                throw UsageError(std::string(b.option) + ": '" + b.path + "' is given twice");
            if (oneFile)
                throw UsageError(std::string(b.option) + ": '" + b.path + "' is also given to " + a.option);
            if (isFolder(a.option) && inside(bKey, aKey))
                throw UsageError(std::string(b.option) + ": '" + b.path + "' is inside the " + a.option +
                                 " folder '" + a.path + "'");
            // Because outputTargets lists folders first, a later folder can only be --stems with
            // --frames before it: --frames x/f and --stems x end here.
            if (isFolder(b.option) && inside(aKey, bKey))
                throw UsageError(std::string(b.option) + ": the folder '" + b.path + "' holds " + a.option +
                                 "'s '" + a.path + "'");
        }
    }
}

} // namespace

const char* groupName(AppliesTo where) {
    switch (where) {
    case AppliesTo::Window: return "Window";
    case AppliesTo::Headless: return "Headless";
    case AppliesTo::Both: return "Window and headless";
    case AppliesTo::Other: break;
    }
    // Reached for Other. The switch has no default, so a compiler that checks enum switches can
    // point out a group added later without a name.
    return "Other";
}

// The span refers to a constant table with static storage, so it stays valid for the whole run.
std::span<const OptionSpec> optionTable() { return kOptions; }

// Expects all options to have been read. The first problem found is thrown as a UsageError, before
// any output has been opened.
void finishRequest(Request& r) {
    checkOutputsApart(r);
    // Equal times are refused too, as nothing would lie between them. The headless progress line
    // relies on this when it takes until minus from as its total.
    if (r.options.until && r.options.from >= *r.options.until) {
        // Without --from the clash can only come from the stop time, so the message speaks of
        // --until and not of an option the user never typed.
        if (!r.fromAsked)
            throw UsageError("--until: a stop time of 0 s ends the run before its first frame; give a later "
                             "one, e.g. --until 30");
        throw UsageError("--from: the start time, " + secondsText(r.options.from) +
                         " s, is not before --until's stop time, " + secondsText(*r.options.until) + " s");
    }
    // The length is known beforehand only with a stop time, so without --until this check is
    // passed over. With --until 100000 a .vgm file is refused, since its limit is about 97391.5 s,
    // and a .dro file is not.
    for (const std::string& capture : r.options.fmCaptures)
        if (fmCaptureFormatOf(capture) == FmCaptureFormat::Vgm && r.options.until &&
            ticksToSeconds(*r.options.until) > kLongestVgmSeconds)
            throw UsageError(
                "--capture-fm: a VGM file holds at most " +
                std::to_string(static_cast<long>(kLongestVgmSeconds)) +
                " seconds (its sample counter has 32 bits); stop earlier with --until or use .dro");
    // Stands before the return below because the scopes matter to --frames as well as to --record.
    if (r.scopeOption != nullptr && r.options.view == CaptureView::Show)
        throw UsageError(std::string(r.scopeOption) +
                         ": the scopes are drawn only with --view music or --view scopes, not --view show");
    if (!r.recordAsked) return;
    const bool madePictures = r.options.view != CaptureView::Show;
    // Asking for exactly the size these views have is accepted; only a different one is an error.
    if (madePictures && r.recordSize && *r.recordSize != kMusicViewFrameSize)
        throw UsageError("--record-size: the video with --view " +
                         std::string(r.options.view == CaptureView::Music ? "music" : "scopes") +
                         " is always " + sizeText(kMusicViewFrameSize) + ", not " + sizeText(*r.recordSize) +
                         "; leave --record-size out");
    RecordSettings settings;
    settings.path = r.recordPath;
    // Without --record-size the default size of RecordSettings stays in place.
    if (r.recordSize && r.options.view == CaptureView::Show) settings.size = *r.recordSize;
    settings.fps = r.recordFps;
    settings.quality = r.recordQuality;
    const std::string problem = recordSettingsProblem(settings);
    if (!problem.empty()) throw UsageError(problem);
    // Set after the check on purpose: the help gives video sizes as 4:3, which the 1920x1080 of
    // these views is not, so recordSettingsProblem sees the default size along with the path, rate
    // and quality.
    if (madePictures) settings.size = kMusicViewFrameSize;
    // A value here is what makes the run open a video recorder. The source of the music view's
    // pictures is still unset and is filled in by HeadlessOutputs::open.
    r.options.record = settings;
}

} // namespace gm
