#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "driver/demo.h"
#include "host/headless/headless_host.h"
#include "scenes/graphics/wireframe_scene.h"

namespace gm {
namespace {

// A headless host that looks at every frame shown in the wireframe scene's palette (the
// texture's, with the star greys at 240 to 247).
class WireframeWatchingHost : public HeadlessHost {
  public:
    explicit WireframeWatchingHost(const std::array<uint8_t, 768>& texturePalette)
        : palette_(texturePalette) {
        for (int k = 0; k < 8; ++k)
            std::fill_n(palette_.begin() + 3 * (240 + k), 3, static_cast<uint8_t>(31 + 4 * k));
    }

    void onRetrace(const FrameView& frame) override {
        HeadlessHost::onRetrace(frame);
        const VgaState& vga = *frame.vga;
        if (vga.mode != VideoMode::Graphics320x200 || vga.dac != palette_) return;
        if (wireframeFrames == 0) {
            // Whatever lies in video memory beyond the screen must stay as it is.
            std::copy(vga.graphicsMemory.begin() + kGraphicsBytes, vga.graphicsMemory.end(),
                      offScreen_.begin());
            textMemory_ = vga.textMemory;
        }
        ++wireframeFrames;
        if (!std::equal(offScreen_.begin(), offScreen_.end(), vga.graphicsMemory.begin() + kGraphicsBytes) ||
            vga.textMemory != textMemory_)
            ++framesWritingOffScreen;
        // The first two edges still show the rotozoomer's picture, before the first clear.
        if (wireframeFrames <= 2) return;
        const auto* pixels = vga.graphicsMemory.data();
        if (!std::all_of(pixels, pixels + kGraphicsBytes,
                         [](uint8_t p) { return p == 0 || p == kWireframeColour || (p >= 240 && p <= 247); }))
            ++framesWithStrayColours;
        if (std::count(pixels, pixels + kGraphicsWidth, uint8_t{kWireframeColour}) > 0) ++framesTouchingTop;
        if (std::count(pixels, pixels + kGraphicsBytes, uint8_t{kWireframeColour}) > 0) ++framesWithLines;
    }

    int wireframeFrames = 0;
    int framesWritingOffScreen = 0;
    int framesWithStrayColours = 0;
    int framesTouchingTop = 0;
    int framesWithLines = 0;

  private:
    std::array<uint8_t, 768> palette_;
    std::array<uint8_t, 65536 - kGraphicsBytes> offScreen_{};
    std::array<uint8_t, kTextMemoryBytes> textMemory_{};
};

TEST(WireframeInShow, TorusIsClippedAtTheTopAndNothingIsWrittenOffScreen) {
    // The palette comes from the tables, so load them the way the show does first.
    NullHost scratchHost;
    Machine scratch(scratchHost);
    ShowEvents noEvents;
    Demo tablesOnly(scratch, noEvents);
    tablesOnly.startUp();

    WireframeWatchingHost host(tablesOnly.tables.texturePalette);
    Machine machine(host);
    EndAfterScrollerCycle events;
    Demo demo(machine, events);
    EXPECT_EQ(demo.run(), 0);
    EXPECT_EQ(demo.wireframe.frameCount, kWireframeFrameLimit);
    EXPECT_EQ(host.wireframeFrames, 2 * kWireframeFrameLimit);
    EXPECT_EQ(host.framesWithLines, host.wireframeFrames - 2);
    EXPECT_EQ(host.framesWritingOffScreen, 0);
    EXPECT_EQ(host.framesWithStrayColours, 0);
    EXPECT_GT(host.framesTouchingTop, 0);
}

} // namespace
} // namespace gm
