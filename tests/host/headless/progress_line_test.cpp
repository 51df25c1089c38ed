#include "host/headless/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gm {
namespace {

TEST(ProgressLine, SaysShowTimeDoneOfTotalAndSpeed) {
    struct Case {
        double done, total;
        bool estimate;
        double speed;
        const char* text;
    };
    const Case cases[] = {
        {57.3, 115.0, false, 12.44, "recording show.mkv: 57.3 s of 115.0 s show time (49%), 12.4x real time"},
        {57.3, 115.0, true, 12.44, "recording show.mkv: 57.3 s of ~115.0 s show time (49%), 12.4x real time"},
        // A run longer than the estimate stays below 100 % until it ends.
        {130.0, 115.0, true, 3.0, "recording show.mkv: 130.0 s of ~115.0 s show time (99%), 3.0x real time"},
        {0.0, 10.0, false, 0.0, "recording show.mkv: 0.0 s of 10.0 s show time (0%), 0.0x real time"},
        {10.0, 10.0, false, 0.5, "recording show.mkv: 10.0 s of 10.0 s show time (100%), 0.5x real time"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::line("recording show.mkv", c.done, c.total, c.estimate, c.speed), c.text);
}

// Redrawn in place at most every quarter second of wall time, and closed with the final figures.
TEST(ProgressLine, RedrawsInPlaceAFewTimesASecondAndEndsTheLine) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    double wall = 100.0;
    {
        ProgressLine progress(out, "rec", {secondsToTicks(10.0), false}, [&wall] { return wall; });
        for (int frame = 1; frame <= 700; ++frame) { // 10 s of show in 1 s of wall time
            wall += 1.0 / 700;
            progress.onFrame(FrameView{frame, secondsToTicks(frame / 70.0), nullptr});
        }
        progress.finish(secondsToTicks(10.0));
    }
    std::fclose(out);
    const std::string written(text, size);
    std::free(text);

    EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 5); // 4 while running, 1 at the end
    EXPECT_EQ(written.find('\n'), written.size() - 1);
    EXPECT_NE(written.find("\rrec: 10.0 s of 10.0 s show time (100%), 10.0x real time\x1b[K\n"),
              std::string::npos)
        << written;
}

} // namespace
} // namespace gm
