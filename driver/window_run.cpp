// A window run: the show at its own pace with sound, until it ends, Esc or the window closes.
#include <cstdio>
#include <memory>
#include <optional>

#include "driver/demo.h"
#include "driver/run_options.h"
#include "host/window_host.h"
#include "machine/fm_cores.h"
#include "machine/machine.h"

namespace gm {

int runWindow(const RunOptions& options) {
    WindowOptions windowOptions;
    windowOptions.fullscreen = options.fullscreen;
    windowOptions.size = options.windowSize;
    windowOptions.scaling = options.scaling;
    windowOptions.until = options.until;
    windowOptions.keys = options.keys;
    std::optional<WindowHost> host;
    try {
        host.emplace(windowOptions);
    } catch (const NoDisplay& error) {
        std::fprintf(stderr, "gravel-moon: %s; use --headless to run without a window\n", error.what());
        return 1;
    }
    if (!host->silentReason().empty())
        std::fprintf(stderr, "gravel-moon: no audio device (%s); the show plays silent\n",
                     host->silentReason().c_str());
    Machine machine(*host);
    const std::unique_ptr<FmChip> chip = makeFmChip(options.fmCore);
    machine.plugFmChip(chip.get());
    ShowEvents events;
    Demo demo(machine, events);
    const int exitCode = demo.run();
    host->finish();
    if (options.stats) {
        const WindowFigures f = host->figures();
        std::printf("frames shown: %lld\nframes presented: %lld (%s renderer%s)\npacing re-bases: %lld\n",
                    static_cast<long long>(f.framesShown), static_cast<long long>(f.framesPresented),
                    f.renderer.c_str(), f.vsync ? ", vsync" : "", static_cast<long long>(f.paceRebases));
        if (f.audio)
            std::printf("audio: %d Hz, %d-frame device buffer, %lld underruns, %lld frames dropped\n",
                        f.audioFigures.deviceRateHz, f.audioFigures.deviceBufferFrames,
                        static_cast<long long>(f.audioFigures.underruns),
                        static_cast<long long>(f.audioFigures.framesDropped));
        else
            std::printf("audio: none\n");
    }
    return exitCode;
}

} // namespace gm
