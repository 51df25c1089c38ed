// For the page's save tests: the native program's screenshot of the frame at a moment of a run,
// as the window's Ctrl+F5 saves the frame on screen (screenshotPng), to hold the page's saved
// picture to it byte for byte.
//   screenshot-at SECONDS KEYS WIDTH HEIGHT OUT.png
// SECONDS is the frame's show time (the first frame at or after it is taken), KEYS a key list as
// --keys takes it ("" for none), WIDTH x HEIGHT the picture's size on screen (4:3, at least
// 1280 x 960, as screenshotSize makes it).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/show_run.h"
#include "driver/show_snapshots.h"
#include "host/control/key_schedule.h"
#include "host/headless/headless_host.h"
#include "host/outputs/png_file.h"
#include "host/outputs/screenshot_file.h"
#include "machine/board/scanout.h"
#include "machine/fm/nuked_fm_chip.h"

namespace gm {
namespace {

// The run's first frame from its start, not the screen held before it; the run stops there.
class FirstFrame final : public Output {
  public:
    void onFrame(const FrameView& frame) override {
        if (picture || frame.number == 0) return;
        picture = std::make_unique<IndexedFrame>();
        scanOut(frame, *picture);
    }
    void finish(Ticks) override {}
    std::unique_ptr<IndexedFrame> picture;
};

class StopsAtTheFrame final : public MachineHost {
  public:
    StopsAtTheFrame(HeadlessHost& host, const FirstFrame& frame) : host_(host), frame_(frame) {}
    void onAudio(std::span<const int16_t> samples) override { host_.onAudio(samples); }
    void onRetrace(const FrameView& frame) override { host_.onRetrace(frame); }
    bool pollInput(Ticks now, KeyboardController& keyboard) override {
        return !frame_.picture && host_.pollInput(now, keyboard);
    }
    Ticks picturesSeenFrom() const override { return host_.picturesSeenFrom(); }
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override { host_.onFmWrite(time, reg, value); }

  private:
    HeadlessHost& host_;
    const FirstFrame& frame_;
};

} // namespace
} // namespace gm

int main(int argc, char** argv) {
    using namespace gm;
    if (argc != 6) {
        std::fprintf(stderr, "usage: screenshot-at SECONDS KEYS WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const ShowSnapshots table(builtInShowSnapshots());
    const std::string keys = argv[2];
    HeadlessHost host({.script = keys.empty() ? std::vector<KeyPress>{} : parseKeyList(keys),
                       .startAt = secondsToTicks(std::atof(argv[1])),
                       .table = &table});
    FirstFrame first;
    host.addOutput(first);
    StopsAtTheFrame tap(host, first);
    NukedFmChip chip;
    ShowEvents events;
    ShowRun show(tap, chip, false, events, [&](const PcBoard& board) { return host.start(board); });
    show.run();
    if (!first.picture) {
        std::fprintf(stderr, "screenshot-at: the run showed no frame at %s s\n", argv[1]);
        return 1;
    }
    int width = std::atoi(argv[3]);
    int height = std::atoi(argv[4]);
    screenshotSize(width, height);
    const std::vector<uint8_t> png = screenshotPng(*first.picture, width, height);
    writeWholeFile(argv[5], png);
    return 0;
}
