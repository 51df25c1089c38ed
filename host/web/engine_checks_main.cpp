// The engine without a page, for comparing builds and timing them: the same program is built
// natively and for node.
//   engine-checks hashes SECONDS   every frame's checksum and the samples' checksum over the
//                                  first SECONDS of show time, as a headless run makes them
//   engine-checks show             the whole show with no output, as `--headless` runs it;
//                                  prints the frames shown and the time it took
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/demo.h"
#include "host/headless_host.h"
#include "host/web/frame_hash.h"
#include "machine/machine.h"
#include "machine/nuked_fm_chip.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: engine-checks hashes SECONDS | show\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace gm;
    if (argc < 2) return usage();
    const bool hashes = std::strcmp(argv[1], "hashes") == 0;
    if (!hashes && std::strcmp(argv[1], "show") != 0) return usage();
    if (hashes && argc < 3) return usage();
    const std::optional<Ticks> until =
        hashes ? std::optional<Ticks>(secondsToTicks(std::atof(argv[2]))) : std::nullopt;

    HeadlessHost host(until);
    FrameHashPrinter frames(stdout);
    SampleHasher samples;
    if (hashes) {
        host.addFrameSink(frames);
        host.addAudioSink(samples);
    }
    const auto start = std::chrono::steady_clock::now();
    Machine machine(host);
    NukedFmChip chip;
    machine.plugFmChip(&chip);
    EndAfterScrollerCycle endAfterCycle;
    ShowEvents noEvents;
    Demo demo(machine, until ? noEvents : endAfterCycle);
    const int exitCode = demo.run();
    machine.finishAudio();
    host.finish(machine.now());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (hashes)
        std::printf("samples %" PRId64 " %016" PRIx64 "\n", samples.count(), samples.value());
    else
        std::printf("frames %" PRId64 " seconds %.3f\n", host.framesShown(), seconds);
    return exitCode;
}
