#include <gtest/gtest.h>

#include <memory>

#include "driver/demo.h"
#include "driver/title_picture.h"
#include "host/headless/headless_host.h"

namespace gm {
namespace {

TEST(ShowRun, RunsToTheEndAndRestoresTheDisplay) {
    HeadlessHost host;
    Machine machine(host);
    EndAfterScrollerCycle events;
    Demo demo(machine, events);
    EXPECT_EQ(demo.run(), 0);
    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x25);
    EXPECT_GT(host.framesDelivered(), 840 + 2510 + 600 + 2400 + 1712 - 10);
}

// Space taps through the first four scenes reach the end scroller at about 5.1 s; it reads the
// bar once every 16 retraces (228 ms). A scripted 0.1 s tap there ends the show at the next
// read wherever it falls between two reads.
TEST(ShowRun, AScriptedTapInTheEndScrollerIsSeenWhereverItFallsBetweenItsReads) {
    for (int offsetMs = 0; offsetMs < 240; offsetMs += 20) {
        const double tap = 6.0 + offsetMs / 1000.0;
        const std::string keys = "space@1,space@2,space@3,space@4,space@5,space@" + std::to_string(tap);
        HeadlessHost host({.until = secondsToTicks(10), .script = parseKeyList(keys)});
        Machine machine(host);
        ShowEvents events;
        Demo demo(machine, events);
        EXPECT_EQ(demo.run(), 0);
        EXPECT_LT(machine.board().now(), secondsToTicks(tap + 0.1 + 0.23)) << "tap at " << tap << " s missed";
        EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x25) << "the show ended by itself";
    }
}

TEST(TitlePicture, IsTheTitleCaptionOverTheStars) {
    auto picture = std::make_unique<IndexedFrame>();
    titlePicture(*picture);
    ASSERT_EQ(picture->width, 320);
    ASSERT_EQ(picture->height, 200);
    // The caption's grey (colour 245) stands in the middle band, stars or nothing elsewhere.
    int caption = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 100; x < 220; ++x) caption += picture->pixels[static_cast<size_t>(y * 320 + x)] == 245;
    EXPECT_GT(caption, 100);
}

} // namespace
} // namespace gm
