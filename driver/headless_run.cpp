// A headless run: the show as fast as it can be computed, into the outputs asked for.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/demo.h"
#include "driver/run_options.h"
#include "driver/show_run.h"
#include "driver/show_snapshots.h"
#include "host/common/stop_signals.h"
#include "host/control/chip_snapshots.h"
#include "host/fm_capture/fm_capture_file.h"
#include "host/headless/headless_host.h"
#include "host/headless/progress_line.h"
#include "host/music_view/music_view_feed.h"
#include "host/outputs/music_view_pictures.h"
#include "host/outputs/music_view_tap.h"
#include "host/outputs/png_file.h"
#include "host/outputs/png_frame_folder.h"
#include "host/outputs/stem_writer.h"
#include "host/outputs/wav_writer.h"
#include "host/recorder/recorder_loader.h"
#include "machine/board/vga.h"
#include "machine/fm/fm_cores.h"
#include "machine/machine.h"
#include "scenes/show_events.h"

namespace gm {

namespace {

// The show's length when it runs to its own end: 8062 frames at the VGA's 70.086 Hz. The
// progress line estimates from it when no stop time is given.
constexpr Ticks kNominalShowTicks = kGraphicsFrameTiming.ticksFor(8062);

// With --view music or scopes and --from, the chip runs the music view's lead before the start.
static_assert(kMusicViewLead > HeadlessHost::kSoundLead);

// The outputs of one run, opened before the show starts so that a bad path fails at once, and
// finished by the host in the order they were opened.
struct HeadlessOutputs {
    std::vector<std::unique_ptr<Output>> all;
    bool progressLine = false;
    StemWriter* stems = nullptr; // among them, when asked for

    void add(HeadlessHost& host, std::unique_ptr<Output> output) {
        host.addOutput(*output);
        all.push_back(std::move(output));
    }

    void open(const RunOptions& options, HeadlessHost& host, MusicViewPictures* pictures) {
        if (!options.framesFolder.empty())
            add(host, std::make_unique<PngFrameFolder>(options.framesFolder, options.overwriteFrames,
                                                       options.from, kPngEncoderThreads, pictures));
        const MusicTags tags = showMusicTags();
        if (!options.wavFile.empty()) add(host, std::make_unique<WavWriter>(options.wavFile, tags));
        if (!options.stemsFolder.empty()) {
            auto stemWriter = std::make_unique<StemWriter>(options.stemsFolder, tags);
            stems = stemWriter.get();
            add(host, std::move(stemWriter));
        }
        for (const std::string& path : options.fmCaptures)
            add(host, openFmCapture(path, *fmCaptureFormatOf(path), tags));
        if (options.record) {
            RecordSettings settings = *options.record;
            settings.pictures = pictures;
            add(host, openVideoRecorder(settings));
            if (isatty(STDERR_FILENO) != 0) {
                const ProgressLine::Total total =
                    options.until
                        ? ProgressLine::Total{*options.until - options.from, false}
                        : ProgressLine::Total{std::max<Ticks>(kNominalShowTicks - options.from, 0), true};
                add(host, std::make_unique<ProgressLine>(stderr, "recording " + options.record->path, total));
                progressLine = true;
            }
        }
    }
};

// The table built into the program, read once.
const ShowSnapshots& builtInTable() {
    static const ShowSnapshots table(builtInShowSnapshots());
    return table;
}

// With a start time, the run up to there leaves the FM chip out up to the last of the table's
// snapshots before it that holds for the keys (the player's rule), which is most of the work of
// running ahead. The table's snapshots are the Nuked core's.
const ShowSnapshots* chipTable(const RunOptions& options) {
    return options.fmCore == FmCore::Nuked ? &builtInTable() : nullptr;
}

// Where a run without keys and without a stop time ends: once the end scroller has shown its
// list, as the built-in table knows. Nothing where it is known only by running the show.
std::optional<Ticks> endWithoutKeys(const RunOptions& options) {
    const ShowSnapshots& table = builtInTable();
    if (!options.keys.empty() || options.until || table.check() != TableCheck::Used ||
        table.sceneStarts().size() != static_cast<size_t>(kSceneCount) + 1)
        return std::nullopt;
    return table.sceneStarts().back();
}

// The outputs' names are held from before they open until the run is over (stop_signals.h):
// whole files wait, and take their names together when the run commits them. A run that returns
// before that writes nothing.
class HeldOutputNames {
  public:
    explicit HeldOutputNames(const RunOptions& options) { holdCommits(keptLine(options)); }
    ~HeldOutputNames() {
        if (!committed_) dropHeldCommits();
    }
    HeldOutputNames(const HeldOutputNames&) = delete;
    HeldOutputNames& operator=(const HeldOutputNames&) = delete;

    // From here a stop signal changes nothing. Why any output could not take its name.
    std::vector<std::string> commit() {
        committed_ = true;
        return commitWholeFiles();
    }

  private:
    // What a second stop signal keeps, as it says: "show.wav, stems and frames are as they were".
    static std::string keptLine(const RunOptions& options) {
        std::vector<std::string> names;
        if (!options.framesFolder.empty()) names.push_back(options.framesFolder);
        if (!options.wavFile.empty()) names.push_back(options.wavFile);
        if (!options.stemsFolder.empty()) names.push_back(options.stemsFolder);
        names.insert(names.end(), options.fmCaptures.begin(), options.fmCaptures.end());
        if (options.record) names.push_back(options.record->path);
        if (!options.saveKeys.empty()) names.push_back(options.saveKeys);
        std::string line;
        for (size_t i = 0; i < names.size(); ++i)
            line += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        if (names.empty()) return line;
        return line + (names.size() == 1 ? " is as it was" : " are as they were");
    }
    bool committed_ = false;
};

// A show time as the user would write it: "100", "115.029".
std::string secondsText(Ticks t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", ticksToSeconds(t));
    return text;
}

} // namespace

int runHeadless(const RunOptions& options) {
    HeadlessHost host({.until = options.until,
                       .script = options.keys,
                       .startAt = options.from,
                       .table = chipTable(options)});
    const std::unique_ptr<FmChip> chip = makeFmChip(options.fmCore);
    // The stems and the music view are made of each channel's signal, which not every core gives.
    const bool musicView =
        options.view != CaptureView::Show && (!options.framesFolder.empty() || options.record.has_value());
    if (musicView && !chip->generateWithChannels(nullptr, nullptr, 0)) {
        std::fprintf(stderr,
                     "gravel-moon: --view %s: the %s FM core cannot give each channel's signal; use "
                     "--fm-core nuked (the default) (see gravel-moon --help)\n",
                     options.view == CaptureView::Music ? "music" : "scopes",
                     std::string(fmCoreName(options.fmCore)).c_str());
        return 2;
    }
    if (!options.stemsFolder.empty() && !chip->generateWithChannels(nullptr, nullptr, 0)) {
        std::fprintf(stderr,
                     "gravel-moon: --stems: the %s FM core cannot give each channel's signal; use --fm-core "
                     "nuked (the default) (see gravel-moon --help)\n",
                     std::string(fmCoreName(options.fmCore)).c_str());
        return 2;
    }
    // A start at or past the run's end would write nothing of the show: refused before anything
    // is written, where the end is known; otherwise once the run has come to its end.
    if (const std::optional<Ticks> end = endWithoutKeys(options); end && options.from >= *end) {
        std::fprintf(
            stderr,
            "gravel-moon: --from %s: the show ends before that, at %.3f s (without --until a run ends "
            "once the end scroller has shown its list); give an earlier time, or --until to run on "
            "(see gravel-moon --help)\n",
            secondsText(options.from).c_str(), ticksToSeconds(*end));
        return 2;
    }
    std::unique_ptr<MusicViewPictures> pictures;
    std::optional<MusicViewTap> tap;
    if (musicView) {
        pictures = std::make_unique<MusicViewPictures>(
            options.from, kMusicViewFrameSize,
            options.view == CaptureView::Scopes ? MusicViewKind::Scopes : MusicViewKind::Full,
            options.scopes);
        host.addOutput(*pictures); // before the outputs that ask for its pictures
        tap.emplace(host, *pictures);
    }
    HeldOutputNames held(options); // before the outputs, so that it outlives them
    HeadlessOutputs outputs;
    std::optional<KeyListFile> keyFile;
    try {
        if (!options.saveKeys.empty()) keyFile.emplace(options.saveKeys);
        outputs.open(options, host, pictures.get());
    } catch (const RecorderModuleMissing& error) { // not a matter of the folder
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
        return 1;
    } catch (const OutputError& error) {
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
        return 1;
    } catch (const KeyLogError& error) {
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
        return 1;
    }
    // The chip runs on its own long enough before the start for the outputs' filters: the
    // resamplers' lead, the music view's scopes', and for the stems all of the show before it.
    const Ticks chipLead = outputs.stems != nullptr ? HeadlessHost::kLeadFromPowerOn
                           : musicView              ? kMusicViewLead
                                                    : HeadlessHost::kSoundLead;
    EndAfterScrollerCycle endAfterCycle;
    ShowEvents noEvents;
    // A stop time or a scripted Esc says when the show ends; otherwise it ends by itself.
    const bool scriptedEnd = std::any_of(options.keys.begin(), options.keys.end(),
                                         [](const KeyPress& press) { return press.key == kEscapeKey; });
    ShowRun show(tap ? static_cast<MachineHost&>(*tap) : host, *chip, outputs.stems != nullptr || musicView,
                 options.until || scriptedEnd ? noEvents : endAfterCycle,
                 [&](const PcBoard& board) { return host.start(board, chipLead); });
    const FmSnapshot* skipTo = show.skippedTo;
    Machine& machine = show.machine;
    if (pictures) pictures->watch(show.demo.song, show.demo.player);
    int exitCode = show.run();
    const Ticks runEnd = host.control().endTime(machine.board().now());
    if (options.from > 0 && (!host.cameToStart() || runEnd <= options.from)) {
        // Left unfinished, every output goes as its writer does: nothing is written.
        if (const int signal = stopSignal(); signal != 0) {
            std::fprintf(stderr,
                         "gravel-moon: stopped by %s at %.3f s of show time, before the start (--from %s); "
                         "nothing written\n",
                         stopSignalName(signal), ticksToSeconds(runEnd), secondsText(options.from).c_str());
            return 128 + signal;
        }
        std::fprintf(stderr,
                     "gravel-moon: --from %s: the show ends before that with these keys, at %.3f s; nothing "
                     "written\n",
                     secondsText(options.from).c_str(), ticksToSeconds(runEnd));
        return 1;
    }
    host.finish(machine.board().now());
    const double endSeconds = ticksToSeconds(runEnd);
    const int signal = stopSignal(); // one that comes while the outputs take their names is too late
    // Each failed output was left unfinished, so its file is removed as its writer goes; the
    // others take their names now.
    std::vector<std::string> failures = host.failures();
    const size_t failedOutputs = failures.size();
    for (std::string& failure : held.commit()) failures.push_back(std::move(failure));
    if (outputs.stems != nullptr) {
        const std::string silent = silentStemsLine(outputs.stems->silentChannels());
        if (!silent.empty()) std::fprintf(stderr, "gravel-moon: %s\n", silent.c_str());
    }
    for (const std::string& failure : failures) std::fprintf(stderr, "gravel-moon: %s\n", failure.c_str());
    if (!failures.empty()) {
        if (failedOutputs > 0 && failedOutputs < outputs.all.size() - (outputs.progressLine ? 1 : 0))
            std::fprintf(stderr, "gravel-moon: the other outputs end at %.3f s of show time\n", endSeconds);
        return 1;
    }
    if (keyFile) {
        try {
            keyFile->save(host.keyList());
        } catch (const KeyLogError& error) {
            std::fprintf(stderr, "gravel-moon: %s\n", error.what());
            return 1;
        }
    }
    if (signal != 0) {
        std::fprintf(stderr, "gravel-moon: stopped by %s at %.3f s of show time%s\n", stopSignalName(signal),
                     endSeconds, outputs.all.empty() ? "" : "; every output is whole up to there");
        return 128 + signal;
    }
    if (outputs.all.empty() && !options.stats && !keyFile)
        std::fprintf(
            stderr,
            "gravel-moon: the show ran headless to %.3f s (%lld frames) and wrote nothing; add "
            "--frames, --wav, --stems, --capture-fm or --record to keep it, or --stats for its figures\n",
            endSeconds, static_cast<long long>(host.framesDelivered()));
    if (options.stats) {
        std::printf("frames shown: %lld\nshow time: %.3f s\n", static_cast<long long>(host.framesDelivered()),
                    ticksToSeconds(options.until ? std::min(machine.board().now(), *options.until)
                                                 : machine.board().now()));
        // Where the chip started: a snapshot of the table, or the show's start.
        const std::string table = "the built-in table: " + builtInTable().why();
        if (skipTo != nullptr)
            std::printf("FM chip: left out up to %.3f s (%s)\n", ticksToSeconds(skipTo->time), table.c_str());
        else
            std::printf("FM chip: computed in full (%s)\n", table.c_str());
    }
    return exitCode;
}

} // namespace gm
