#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "driver/demo.h"
#include "scenes/graphics/title_scene.h"

namespace gm {
namespace {

// Whether the picture's caption band holds exactly `text` as drawCaption leaves it: each glyph
// in colour 245 at one of the heights 96 to 98, every other band pixel 0.
bool showsCaption(const Machine& machine, const uint8_t* pixels, std::string_view text) {
    const int n = static_cast<int>(text.size());
    const int x0 = 156 - 4 * n;
    auto at = [&](int x, int y) { return pixels[y * 320 + x]; };
    for (int i = 0; i < n; ++i) {
        const auto code = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
        bool matched = false;
        for (int top = 96; top <= 98 && !matched; ++top) {
            matched = true;
            for (int y = 96; y <= 105 && matched; ++y)
                for (int k = 0; k < 8 && matched; ++k) {
                    const int r = y - top;
                    const bool set = r >= 0 && r < 8 && ((machine.fontRow(code, r) >> (7 - k)) & 1) != 0;
                    matched = at(x0 + 8 * i + k, y) == (set ? kTitleCaptionColour : 0);
                }
        }
        if (!matched) return false;
    }
    for (int y = 96; y <= 105; ++y)
        if (at(x0 + 8 * n, y) != 0) return false;
    return true;
}

// Looks at every picture the title scene shows and presses or releases keys on given retraces.
class TitleWatcher : public MachineHost {
  public:
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        if (machine == nullptr || machine->board().vga().mode != VideoMode::Graphics320x200) return;
        // At the edge a retrace wait is waiting for, the screen holds the previous frame's drawing.
        const int64_t frameNumber = machine->counters().retraceWaits - 1;
        if (frameNumber < 1) return;
        std::set<int> seen;
        for (int k = 0; k < static_cast<int>(titleCaptions.size()); ++k)
            if (showsCaption(*machine, frame.vga->graphicsMemory.data(),
                             titleCaptions[static_cast<size_t>(k)]))
                seen.insert(k);
        captionsSeen.emplace_back(frameNumber, seen);
    }
    bool pollInput(Ticks, KeyboardController& keyboard) override {
        ++polls;
        if (pressAtWait && !releaseAtPoll && machine->counters().retraceWaits == *pressAtWait) {
            keyboard.receive(kScanSpace);
            releaseAtPoll = polls + 30;
        }
        if (releaseAtPoll && polls == *releaseAtPoll) keyboard.receive(kScanSpace | kBreakBit);
        return true;
    }

    const Machine* machine = nullptr;
    std::optional<int64_t> pressAtWait;
    std::optional<int64_t> releaseAtPoll;
    int64_t polls = 0;
    std::vector<std::pair<int64_t, std::set<int>>> captionsSeen;
};

class TitleSceneTest : public ::testing::Test {
  protected:
    TitleSceneTest() {
        host.machine = &machine;
        demo.startUp();
    }

    TitleWatcher host;
    Machine machine{host};
    ShowEvents events;
    Demo demo{machine, events};
};

TEST_F(TitleSceneTest, ShowsSixCaptionsFor140FramesEach) {
    titleScene(machine, demo.tables, demo.starField);
    EXPECT_EQ(machine.counters().retraceWaits, 840);
    EXPECT_EQ(machine.counters().clearScreens, 6);
    ASSERT_EQ(host.captionsSeen.size(), 839u);
    for (const auto& [n, seen] : host.captionsSeen) {
        // The frame that ends a caption is cleared before it is shown.
        const std::set<int> expected =
            n % 140 == 0 ? std::set<int>{} : std::set<int>{static_cast<int>((n - 1) / 140)};
        ASSERT_EQ(seen, expected) << "frame " << n;
    }
    // The sixth clear was the last thing drawn.
    for (size_t i = 0; i < kGraphicsBytes; ++i) ASSERT_EQ(machine.board().vga().graphicsMemory[i], 0) << i;
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Graphics320x200);
}

TEST_F(TitleSceneTest, SpaceHeldFromTheStartDrawsNoFrame) {
    const uint64_t drawnBefore = machine.random().drawn;
    machine.board().keyEvent(kScanSpace);
    host.releaseAtPoll = host.polls + 5;
    titleScene(machine, demo.tables, demo.starField);
    EXPECT_EQ(machine.counters().retraceWaits, 0);
    EXPECT_EQ(machine.random().drawn - drawnBefore, 300u);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Graphics320x200);
    EXPECT_EQ(machine.board().vga().dac[247 * 3], 59);
    EXPECT_GE(host.polls, *host.releaseAtPoll); // returned only after the release
    for (size_t i = 0; i < kGraphicsBytes; ++i) ASSERT_EQ(machine.board().vga().graphicsMemory[i], 0) << i;
}

TEST_F(TitleSceneTest, SpaceDuringACaptionStopsBeforeTheNextFrame) {
    // Pressed at the edge retrace wait 300 waits for (caption 2), released 30 edges later.
    host.pressAtWait = 300;
    titleScene(machine, demo.tables, demo.starField);
    EXPECT_EQ(machine.counters().retraceWaits, 300);
    EXPECT_EQ(machine.counters().clearScreens, 2);
    EXPECT_GE(host.polls, *host.releaseAtPoll);
    // The last frame stays on the screen, uncleared, until the scene returns.
    EXPECT_TRUE(showsCaption(machine, machine.board().vga().graphicsMemory.data(), titleCaptions[2]));
    ASSERT_FALSE(host.captionsSeen.empty());
    EXPECT_EQ(host.captionsSeen.back().second, std::set<int>{2});
}

} // namespace
} // namespace gm
