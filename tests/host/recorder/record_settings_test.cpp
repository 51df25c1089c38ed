/*
 * Pins down the rules for recording options: which file extensions select a container, which texts
 * parse as a picture size, and which complete settings are refused. The first two parsers return
 * an empty optional for bad input, while recordSettingsProblem returns a message that starts with
 * the option at fault, or an empty string. Each test walks a table of inputs, with limits tried
 * from both sides where it matters.
 */
#include "host/recorder/record_settings.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(RecordSettings, ContainerComesFromTheExtension) {
    EXPECT_EQ(videoContainerFor("show.mkv"), VideoContainer::Matroska);
    EXPECT_EQ(videoContainerFor("out/Show.MKV"), VideoContainer::Matroska);
    EXPECT_EQ(videoContainerFor("show.mp4"), VideoContainer::Mp4);
    EXPECT_EQ(videoContainerFor("a.b.Mp4"), VideoContainer::Mp4);
    // "mkv" has no dot and "show.mkv.txt" has the extension in the wrong place, so only a final
    // ".mkv" or ".mp4" counts.
    for (const char* name : {"show.avi", "show", "mkv", "show.mkv.txt", ".mk", ""})
        EXPECT_FALSE(videoContainerFor(name)) << name;
}

TEST(RecordSettings, SizeIsWidthByHeight) {
    struct Case {
        const char* text;
        int width, height; // 0: not a size
    };
    const Case cases[] = {
        {"1440x1080", 1440, 1080}, {"640X480", 640, 480}, {"1x1", 1, 1},      {"1440", 0, 0},
        {"x1080", 0, 0},           {"1440x", 0, 0},       {"-640x480", 0, 0}, {"0x0", 0, 0},
        {"64ox480", 0, 0},         {"640x480x2", 0, 0},   {" 640x480", 0, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<PixelSize> size = parsePixelSize(c.text);
        if (c.width == 0) {
            EXPECT_FALSE(size) << c.text;
        } else {
            // Stops the test here on an empty result, because the lines below dereference it.
            ASSERT_TRUE(size) << c.text;
            EXPECT_EQ(size->width, c.width) << c.text;
            EXPECT_EQ(size->height, c.height) << c.text;
        }
    }
}

TEST(RecordSettings, ProblemsNameTheOption) {
    struct Case {
        const char* path;
        PixelSize size;
        int fps;
        const char* problemStart; // empty: fine
    };
    // A size is 4:3 when width * 3 equals height * 4: 1920x1080 gives 5760 against 4320 and fails,
    // while 644x483 gives 1932 on both sides and is refused for its odd height. 160x120 and
    // 3840x2880 pass where 80x60 and 4000x3000 do not. A rate of 0 is accepted, as are 1 and 240,
    // but -1 and 241 are not.
    const Case cases[] = {
        {"show.mkv", kDefaultRecordSize, 0, ""},
        {"show.mp4", {640, 480}, 60, ""},
        {"show.mkv", {160, 120}, 240, ""},
        {"show.mkv", {3840, 2880}, 1, ""},
        {"show.avi", kDefaultRecordSize, 0, "--record: \"show.avi\" must end in .mkv"},
        {"show.mkv", {1920, 1080}, 0, "--record-size: 1920x1080 is not a 4:3 size"},
        {"show.mkv", {644, 483}, 0, "--record-size: 644x483"}, // 4:3 but odd
        {"show.mkv", {80, 60}, 0, "--record-size: 80x60"},
        {"show.mkv", {4000, 3000}, 0, "--record-size: 4000x3000"},
        {"show.mkv", kDefaultRecordSize, 241, "--record-fps: 241"},
        {"show.mkv", kDefaultRecordSize, -1, "--record-fps: -1"},
    };
    for (const Case& c : cases) {
        RecordSettings settings;
        settings.path = c.path;
        settings.size = c.size;
        settings.fps = c.fps;
        const std::string problem = recordSettingsProblem(settings);
        EXPECT_EQ(problem.substr(0, std::string(c.problemStart).size()), c.problemStart) << problem;
        // Needed beside the prefix comparison, which an empty problemStart would pass whatever the
        // message said.
        EXPECT_EQ(problem.empty(), std::string(c.problemStart).empty()) << problem;
    }
}

} // namespace
} // namespace gm
