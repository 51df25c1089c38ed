// The engine without a page, for comparing builds and timing them: the same program is built
// natively and for node.
//   engine-checks hashes SECONDS [FROM [straight]]
//                                  every frame's checksum and the samples' checksum over the
//                                  first SECONDS of show time, as a headless run makes them;
//                                  with FROM, from the last of the FM chip's snapshots of the
//                                  show before FROM on, the chip skipped to it (or, with
//                                  "straight", computed in full)
//   engine-checks show             the whole show with no output, as `--headless` runs it;
//                                  prints the frames shown and the time it took
//   engine-checks seconds TEXT...  how the show-time reader (--until, --keys, the page's ?t=)
//                                  reads each TEXT: the number, or "none"
//   engine-checks page             (node only) returns at once and leaves the engine to the
//                                  script that loaded it, which drives the page's exports
//   engine-checks title-picture    the title picture the icons are made from, at its own size,
//                                  as a plain-text PPM (P3: node's stdout under emscripten is
//                                  text, so no binary bytes)
//   engine-checks replay SECONDS KEYS SAMPLES
//                                  a headless run of the first SECONDS with the key list KEYS
//                                  (as --keys takes it): every frame's checksum on stdout, as
//                                  "hashes" prints them, and every sample into the file SAMPLES
//                                  (16-bit little-endian), to hold a run of the page's player to
//   engine-checks snapshots        the FM chip's snapshots along the show run without keys, as
//                                  this build's engine takes them (host/control/chip_snapshots.h),
//                                  with this build's identity and the table's checksum, in
//                                  hexadecimal, 64 bytes a line
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "driver/demo.h"
#include "driver/show_snapshots.h"
#include "driver/title_picture.h"
#include "host/common/show_seconds.h"
#include "host/control/chip_snapshots.h"
#include "host/control/key_schedule.h"
#include "host/headless/headless_host.h"
#include "host/web/run_checksums.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: engine-checks hashes SECONDS | show | seconds TEXT... | page | title-picture | snapshots | "
        "replay SECONDS KEYS SAMPLES\n");
    return 2;
}

// The picture in the palette's colours, one pixel row per line.
int printTitlePicture() {
    const auto picture = std::make_unique<gm::IndexedFrame>();
    gm::titlePicture(*picture);
    if (picture->width == 0) {
        std::fprintf(stderr, "engine-checks: the show gave no title frame\n");
        return 1;
    }
    std::printf("P3\n%d %d\n255\n", picture->width, picture->height);
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            const uint8_t* rgb =
                &picture->palette[size_t{picture->pixels[size_t(y * picture->width + x)]} * 3];
            std::printf(x == 0 ? "%d %d %d" : " %d %d %d", rgb[0], rgb[1], rgb[2]);
        }
        std::printf("\n");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int printShowSnapshots() {
    const std::vector<uint8_t> table = gm::computeShowSnapshots(gm::kShowSnapshotSchedule);
    // A table this engine would refuse is not handed out.
    const gm::ShowSnapshots readBack(table);
    if (readBack.check() != gm::TableCheck::Used) {
        std::fprintf(stderr, "engine-checks: the table computed is refused: %s\n", readBack.why().c_str());
        return 1;
    }
    for (size_t i = 0; i < table.size(); ++i) std::printf(i % 64 == 63 ? "%02x\n" : "%02x", table[i]);
    std::printf("\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Every sample of a run into a file, 16-bit little-endian.
class RawSamples : public gm::Output {
  public:
    explicit RawSamples(std::FILE* out) : out_(out) {}
    void onFrame(const gm::FrameView&) override {}
    void onAudio(std::span<const int16_t> samples) override {
        for (const int16_t sample : samples) {
            const auto bits = static_cast<uint16_t>(sample);
            std::fputc(bits & 0xFF, out_);
            std::fputc(bits >> 8, out_);
        }
    }
    void finish(gm::Ticks) override {}

  private:
    std::FILE* out_;
};

// A headless run with a key list, as "replay" prints and writes it.
int replay(double seconds, const char* keys, const char* samplesPath) {
    using namespace gm;
    std::FILE* samples = std::fopen(samplesPath, "wb");
    if (samples == nullptr) {
        std::perror(samplesPath);
        return 1;
    }
    ShowPlayerOptions options;
    options.until = secondsToTicks(seconds);
    if (*keys != '\0') options.script = parseKeyList(keys);
    HeadlessHost host{options};
    RunChecksums checksums(stdout);
    RawSamples raw(samples);
    host.addOutput(checksums);
    host.addOutput(raw);
    Machine machine(host);
    NukedFmChip chip;
    machine.board().plugFmChip(&chip);
    ShowEvents noEvents;
    Demo demo(machine, noEvents);
    host.start(machine.board());
    const int exitCode = demo.run();
    machine.board().finishAudio();
    host.finish(machine.board().now());
    return std::fclose(samples) == 0 && std::fflush(stdout) == 0 ? exitCode : 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace gm;
    if (argc < 2) return usage();
#ifdef __EMSCRIPTEN__
    if (std::strcmp(argv[1], "page") == 0) emscripten_exit_with_live_runtime();
#endif
    if (std::strcmp(argv[1], "seconds") == 0) {
        for (int i = 2; i < argc; ++i) {
            const std::optional<double> seconds = readShowSeconds(argv[i]);
            if (seconds)
                std::printf("%.17g\n", *seconds);
            else
                std::printf("none\n");
        }
        return 0;
    }
    if (std::strcmp(argv[1], "title-picture") == 0) return printTitlePicture();
    if (std::strcmp(argv[1], "snapshots") == 0) return printShowSnapshots();
    if (std::strcmp(argv[1], "replay") == 0)
        return argc == 5 ? replay(std::atof(argv[2]), argv[3], argv[4]) : usage();
    const bool hashes = std::strcmp(argv[1], "hashes") == 0;
    if (!hashes && std::strcmp(argv[1], "show") != 0) return usage();
    if (hashes && argc < 3) return usage();
    const std::optional<Ticks> until =
        hashes ? std::optional<Ticks>(secondsToTicks(std::atof(argv[2]))) : std::nullopt;

    // From a snapshot: the table of the show up to FROM, computed here.
    std::optional<FmSnapshot> snapshot;
    if (hashes && argc >= 4) {
        const double from = std::atof(argv[3]);
        const std::vector<uint8_t> bytes = computeShowSnapshots(SnapshotSchedule{.untilSeconds = from});
        snapshot = ShowSnapshots(bytes).latestAtOrBefore(secondsToTicks(from));
        if (!snapshot) return usage();
    }
    const bool straight = argc >= 5 && std::strcmp(argv[4], "straight") == 0;

    HeadlessHost host{ShowPlayerOptions{.until = until, .startAt = snapshot ? snapshot->time : 0}};
    RunChecksums checksums(stdout);
    if (hashes) host.addOutput(checksums);
    const auto start = std::chrono::steady_clock::now();
    Machine machine(host);
    NukedFmChip chip;
    machine.board().plugFmChip(&chip);
    if (snapshot && !straight) machine.board().skipFmUntil(*snapshot);
    EndAfterScrollerCycle endAfterCycle;
    ShowEvents noEvents;
    Demo demo(machine, until ? noEvents : endAfterCycle);
    host.start(machine.board());
    const int exitCode = demo.run();
    machine.board().finishAudio();
    host.finish(machine.board().now());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!hashes) std::printf("frames %" PRId64 " seconds %.3f\n", host.framesDelivered(), seconds);
    return exitCode;
}
