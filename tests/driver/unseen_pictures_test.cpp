// A run that computes ahead to a moment leaves out the drawing no one sees (the rotozoomer's
// frames, the wireframe's object, the copies of the screen before the last) and still shows, from
// the moment it lands, exactly the frames of the run from power-on, and the screen on show there: at any
// moment of the two scenes, and where a key held across the moment ends a scene and leaves its last picture
// on screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/control/key_schedule.h"
#include "host/headless/headless_host.h"
#include "machine/board/scanout.h"
#include "machine/machine.h"

namespace gm {
namespace {

// FNV-1a over the pictures shown from a moment on, and of the one on show there: at the last
// edge before it, or as the run that lands there gives it (number 0, at time 0).
class PictureHashes : public Output {
  public:
    explicit PictureHashes(Ticks from) : from_(from) {}
    void onFrame(const FrameView& frame) override {
        if (frame.number == 0 || frame.time < from_) {
            if (frame.time + kGraphicsFrameTiming.ticksFor(3) >= from_) onShow = hashOf(frame);
            return;
        }
        hash = (hash ^ hashOf(frame)) * 0x100000001B3ULL;
        ++frames;
    }
    void finish(Ticks) override {}
    uint64_t hash = 0xCBF29CE484222325ULL;
    uint64_t onShow = 0;
    int frames = 0;

  private:
    uint64_t hashOf(const FrameView& frame) {
        scanOut(frame, *scan_);
        uint64_t h = 0xCBF29CE484222325ULL;
        const auto add = [&h](const void* data, size_t count) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3ULL;
        };
        add(&scan_->width, sizeof scan_->width);
        add(scan_->pixels.data(), static_cast<size_t>(scan_->width * scan_->height));
        add(scan_->palette.data(), scan_->palette.size());
        return h;
    }
    Ticks from_;
    std::unique_ptr<IndexedFrame> scan_ = std::make_unique<IndexedFrame>();
};

// The pictures of the show with `keys` from `from` to `until`; the run lands at `startAt`
// (0: the run from power-on, which shows every picture).
PictureHashes pictures(double from, double until, const std::string& keys, double startAt) {
    HeadlessHost host({.until = secondsToTicks(until),
                       .script = keys.empty() ? std::vector<KeyPress>{} : parseKeyList(keys),
                       .startAt = secondsToTicks(startAt),
                       .keepTrail = false});
    // A run that lands at a moment gives its outputs show times from that moment.
    PictureHashes hashes(secondsToTicks(from) - secondsToTicks(startAt));
    host.addOutput(hashes);
    Machine machine(host);
    host.start(machine.board());
    ShowEvents events;
    Demo demo(machine, events);
    demo.run();
    host.finish(machine.board().now());
    return hashes;
}

TEST(UnseenPictures, ARunThatLandsAtAMomentShowsTheFramesOfTheRunFromPowerOn) {
    const struct {
        double at;
        const char* keys;
    } cases[] = {
        {47.9, ""},           // the rotozoomer's first frames
        {52.3, ""},           // in the rotozoomer
        {56.42, ""},          // the wireframe's first frames, on the rotozoomer's last
        {73.0, ""},           // in the wireframe
        {90.65, ""},          // the wireframe's last frames
        {50.5, "space@50+1"}, // the rotozoomer ended by a key held across the moment
        {70.5, "space@70+1"}, // the wireframe ended by a key held across the moment
        {51.2, "space@50+1"}, // the wireframe, started early by the key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("at ") + std::to_string(c.at) + " keys " + c.keys);
        const PictureHashes straight = pictures(c.at, c.at + 0.3, c.keys, 0);
        const PictureHashes landed = pictures(c.at, c.at + 0.3, c.keys, c.at);
        EXPECT_GE(landed.frames, 20);
        EXPECT_EQ(landed.frames, straight.frames);
        EXPECT_EQ(landed.hash, straight.hash);
        EXPECT_NE(landed.onShow, 0u);
        EXPECT_EQ(landed.onShow, straight.onShow); // the screen on show at the moment
    }
}

} // namespace
} // namespace gm
