// A headless run: the show as fast as it can be computed, into the outputs asked for.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/demo.h"
#include "driver/run_options.h"
#include "host/fm_capture_file.h"
#include "host/headless_host.h"
#include "host/png_file.h"
#include "host/png_frame_folder.h"
#include "host/progress_line.h"
#include "host/recorder_loader.h"
#include "host/wav_writer.h"
#include "machine/fm_cores.h"
#include "machine/machine.h"
#include "machine/vga.h"

namespace gm {

namespace {

// The show's length when it runs to its own end: 8062 frames at the VGA's 70.086 Hz. The
// progress line estimates from it when no stop time is given.
constexpr Ticks kNominalShowTicks = kGraphicsFrameTiming.ticksFor(8062);

// The outputs of one run, opened before the show starts so that a bad path fails at once.
struct HeadlessOutputs {
    std::unique_ptr<PngFrameFolder> frames;
    std::unique_ptr<WavWriter> wav;
    std::vector<std::unique_ptr<FmWriteSink>> fmCaptures;
    std::unique_ptr<RecordingSink> video;
    std::unique_ptr<ProgressLine> progress;

    void open(const RunOptions& options, HeadlessHost& host) {
        if (!options.framesFolder.empty()) {
            frames = std::make_unique<PngFrameFolder>(options.framesFolder);
            host.addFrameSink(*frames);
        }
        if (!options.wavFile.empty()) {
            wav = std::make_unique<WavWriter>(options.wavFile);
            host.addAudioSink(*wav);
        }
        for (const std::string& path : options.fmCaptures) {
            fmCaptures.push_back(openFmCapture(path, *fmCaptureFormatOf(path)));
            host.addFmWriteSink(*fmCaptures.back());
        }
        if (options.record) {
            video = openVideoRecorder(*options.record);
            host.addFrameSink(*video);
            host.addAudioSink(*video);
            if (isatty(STDERR_FILENO) != 0) {
                const ProgressLine::Total total = options.until
                                                      ? ProgressLine::Total{*options.until, false}
                                                      : ProgressLine::Total{kNominalShowTicks, true};
                progress = std::make_unique<ProgressLine>(stderr, "recording " + options.record->path, total);
                host.addFrameSink(*progress);
            }
        }
    }

    // What the screen shows from power-on to the first retrace edge belongs to the video too.
    void showPowerOnScreen(const Machine& machine) {
        if (video) video->onFrame(FrameView{0, 0, &machine.board().vga()});
    }
};

} // namespace

int runHeadless(const RunOptions& options) {
    HeadlessHost host(options.until, KeySchedule(options.keys));
    HeadlessOutputs outputs;
    try {
        outputs.open(options, host);
    } catch (const RecorderModuleMissing& error) { // not a matter of the folder
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
        return 1;
    } catch (const OutputError& error) {
        std::fprintf(stderr, "gravel-moon: %s; choose a folder you can write to\n", error.what());
        return 1;
    }
    Machine machine(host);
    const std::unique_ptr<FmChip> chip = makeFmChip(options.fmCore);
    machine.board().plugFmChip(chip.get());
    EndAfterScrollerCycle endAfterCycle;
    ShowEvents noEvents;
    Demo demo(machine, options.until ? noEvents : endAfterCycle);
    int exitCode = 0;
    try {
        outputs.showPowerOnScreen(machine);
        exitCode = demo.run();
        machine.board().finishAudio();
        host.finish(machine.board().now());
    } catch (const OutputError& error) {
        if (outputs.progress) std::fputc('\n', stderr); // off the progress line
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
        return 1;
    }
    if (options.stats)
        std::printf("frames shown: %lld\nshow time: %.3f s\n", static_cast<long long>(host.framesShown()),
                    ticksToSeconds(options.until ? std::min(machine.board().now(), *options.until)
                                                 : machine.board().now()));
    return exitCode;
}

} // namespace gm
