#include <gtest/gtest.h>

#include <string>

#include "driver/demo.h"
#include "machine/machine.h"

namespace gm {
namespace {

// Watches a whole headless show: the plasma's frames are those of the 80 x 50 screen with the
// green ramp, the scroller's those with the grey one (DAC entry 63, colour 15, at level 60).
class TextScenesWatcher : public MachineHost {
  public:
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        const VgaState& vga = *frame.vga;
        if (vga.mode != VideoMode::Text80x50) return;
        const auto& top = vga.dac;
        if (top[189] == 0 && top[190] == 60 && top[191] == 0 && plasmaFrames++ == 0)
            firstPlasma = vga.textMemory;
        if (top[189] == 60 && top[190] == 60 && top[191] == 60 && ++scrollerFrames == 16 * 4 + 1)
            fourthStep = vga.textMemory;
    }
    bool pollInput(Ticks, KeyboardController&) override { return true; }

    int plasmaFrames = 0;
    int scrollerFrames = 0;
    std::array<uint8_t, kTextMemoryBytes> firstPlasma{};
    std::array<uint8_t, kTextMemoryBytes> fourthStep{};
};

TEST(TextScenesRun, PlasmaAndScrollerShowInTheHeadlessShow) {
    TextScenesWatcher host;
    Machine machine(host);
    EndAfterScrollerCycle events;
    Demo demo(machine, events);
    EXPECT_EQ(demo.run(), 0);

    // Still frame: entry 56 (176 in colour 14) at (0, 0), entry 14 (178 in colour 3) at (16, 0).
    EXPECT_EQ(host.firstPlasma[0], 176);
    EXPECT_EQ(host.firstPlasma[1], 14);
    EXPECT_EQ(host.firstPlasma[32], 178);
    EXPECT_EQ(host.firstPlasma[33], 3);
    EXPECT_EQ(host.plasmaFrames, 650 + 60 + 600 * 3);
    EXPECT_EQ(demo.plasma.phases,
              (PlasmaPhases{(2 * 601) & 255, 601 & 255, (4 * 601) & 255, (3 * 601) & 255}));

    // One cycle, then the space bar pressed at its end ends the show at the next step.
    EXPECT_EQ(host.scrollerFrames, 107 * 16);
    const std::string_view watching = "You have been watching";
    for (size_t i = 0; i < watching.size(); ++i) {
        const size_t at = 2 * (80 * 46 + 28 + i); // row 47, column 29, counted from 1
        EXPECT_EQ(host.fourthStep[at], static_cast<uint8_t>(watching[i]));
        EXPECT_EQ(host.fourthStep[at + 1], 1);
    }
}

} // namespace
} // namespace gm
