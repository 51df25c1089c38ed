#include <gtest/gtest.h>

#include "driver/demo.h"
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

} // namespace
} // namespace gm
