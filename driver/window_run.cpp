// A window run: the show at its own pace with sound, until it ends, Esc or the window closes.
#include "driver/window_run.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "driver/demo.h"
#include "driver/player_events.h"
#include "driver/run_options.h"
#include "driver/show_run.h"
#include "driver/show_snapshots.h"
#include "driver/title_picture.h"
#include "host/common/stop_signals.h"
#include "host/control/chip_snapshots.h"
#include "host/window/window_host.h"
#include "machine/fm/fm_cores.h"
#include "machine/machine.h"

namespace gm {

namespace {

// Prints the figures as they stand when called. The counters are cast to long long so that they
// match the %lld formats whatever integer type the fields have.
void printWindowFigures(const WindowFigures& f) {
    std::printf("frames emulated: %lld\n", static_cast<long long>(f.framesEmulated));
    std::printf("frames shown: %lld (presented on the display)\n", static_cast<long long>(f.framesPresented));
    // Dropped frames are derived, not counted: 600 emulated and 597 presented print as 3 dropped.
    std::printf("frames dropped: %lld (never presented; at most %lld in a row)\n",
                static_cast<long long>(f.framesEmulated - f.framesPresented),
                static_cast<long long>(f.longestDropRun));
    std::printf("presents: %lld, display at %d Hz, %s renderer%s, %s\n", static_cast<long long>(f.presents),
                f.refreshHz, f.renderer.c_str(), f.vsync ? " with vsync" : "",
                f.displayPaced ? "paced by the display" : "paced by the wall clock");
    const AudioFigures& a = f.audioFigures;
    if (f.audio) {
        std::printf("audio underruns: %lld\n", static_cast<long long>(a.underruns));
        std::printf(
            "audio latency: %.1f ms mean, %.1f ms max (from handing sound to SDL to the device playing it)\n",
            a.latencyMeanMs, a.latencyMaxMs);
        // The clock figure is the measured rate over the nominal one, so 47952 Hz measured on a
        // 48000 Hz device prints 0.9990. A device rate of 0 prints 0.0000 instead of dividing by
        // zero.
        std::printf(
            "audio device: %d Hz, %d-frame buffer, its clock %.4f x the wall clock, %lld frames dropped\n",
            a.deviceRateHz, a.deviceBufferFrames,
            a.deviceRateHz > 0 ? a.measuredRateHz / a.deviceRateHz : 0.0,
            static_cast<long long>(a.framesDropped));
    } else {
        std::printf("audio: none\n");
    }
    std::printf("pacing: %s, %.1f s by the wall clock, %lld re-bases\n",
                f.audio ? "by the sound card" : "by the wall clock", f.wallPacedSeconds,
                static_cast<long long>(f.paceRebases));
    if (f.seeks > 0)
        std::printf(
            "seeks: %lld, each computed ahead in %.0f ms at most, %.0f ms on average (%lld frames not "
            "shown)\n",
            static_cast<long long>(f.seeks), f.seekLongestMs, f.seekMeanMs,
            static_cast<long long>(f.framesComputedAhead));
    std::printf("music view: %lld pictures drawn (only while V shows it), %.2f ms each on average\n",
                static_cast<long long>(f.musicDraws), f.musicDrawMeanMs);
    std::printf("wall time: %.3f s, show time: %.3f s, paused: %.3f s\n", f.wallSeconds, f.showSeconds,
                f.pausedSeconds);
}

} // namespace

// Each pass of the loop plays one run with a new chip, event handler and show, while the window
// and its player last across the passes. The body runs at least once, and the exit code returned
// is that of the last run.
int playInWindow(WindowHost& window, FmCore fmCore) {
    int exitCode = 0;
    do {
        const std::unique_ptr<FmChip> chip = makeFmChip(fmCore);
        // No end of its own: the end scroller repeats until the viewer leaves. The snapshot stays
        // with the window until the next run starts, past this one's end.
        PlayerEvents events(window.player());
        // The music view's scopes: the channels' signals, where the core gives them.
        ShowRun show(window, *chip, true, events,
                     [&](const PcBoard& board) { return window.startRun(board); });
        window.channelsTapped(show.channelsTapped);
        // Both pointers lead into this pass's show, which is destroyed at the end of the loop
        // body. They are therefore cleared right after the run, before goesOn is asked.
        window.watchMusic(&show.demo.song, &show.demo.player);
        exitCode = show.run();
        window.watchMusic(nullptr, nullptr);
    } while (window.goesOn());
    window.finish();
    return exitCode;
}

// Sets up the window, plays the show in it, then reports. A key file or display that fails gives 1
// before anything plays; after the show, a failed save gives 1, a stop signal 128 plus its number,
// and otherwise the last run's code stands.
int runWindow(const RunOptions& options) {
    WindowOptions windowOptions;
    windowOptions.fullscreen = options.fullscreen;
    windowOptions.size = options.windowSize;
    windowOptions.scaling = options.scaling;
    windowOptions.until = options.until;
    windowOptions.keys = options.keys;
    // The table's snapshots are the Nuked core's; the other core's seeks compute from the trail.
    static const ShowSnapshots table(builtInShowSnapshots());
    // The options carry only a pointer; the table is static, so it outlives the host made below.
    if (options.fmCore == FmCore::Nuked) windowOptions.showSnapshots = &table;
    auto icon = std::make_shared<IndexedFrame>();
    titlePicture(*icon);
    windowOptions.icon = icon;
    std::optional<KeyListFile> keyFile;
    try {
        // The key file is opened before the window, so a KeyLogError here ends the program before
        // the show starts rather than after it has been played.
        if (!options.saveKeys.empty()) keyFile.emplace(options.saveKeys);
    } catch (const KeyLogError& error) {
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
        return 1;
    }
    // An optional lets the host be built inside the try block and still live on after it for the
    // run, the figures and the key list.
    std::optional<WindowHost> host;
    try {
        host.emplace(windowOptions);
    } catch (const NoDisplay& error) {
        std::fprintf(stderr, "gravel-moon: %s; use --headless to run without a window\n", error.what());
        return 1;
    }
    // A missing audio device is only reported; the show goes on.
    if (!host->silentReason().empty())
        std::fprintf(stderr, "gravel-moon: no audio device (%s); the show plays silent\n",
                     host->silentReason().c_str());
    const int exitCode = playInWindow(*host, options.fmCore);
    if (options.stats) printWindowFigures(host->figures());
    // The keys are saved before the signal is looked at, so a run stopped by a signal still leaves
    // its key list. If the save fails, its 1 takes the place of the signal's code.
    if (keyFile) {
        try {
            keyFile->save(host->keyList());
        } catch (const KeyLogError& error) {
            std::fprintf(stderr, "gravel-moon: %s\n", error.what());
            return 1;
        }
    }
    // Follows the shell's convention for a program ended by a signal: SIGINT, number 2, gives 130.
    if (const int signal = stopSignal(); signal != 0) {
        std::fprintf(stderr, "gravel-moon: stopped by %s\n", stopSignalName(signal));
        return 128 + signal;
    }
    return exitCode;
}

} // namespace gm
