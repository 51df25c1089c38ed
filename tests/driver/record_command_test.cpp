// --record through the built program, looked at with ffprobe and ffmpeg as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/media_tools.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/skip_or_fail.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using namespace testing_media;

class RecordCommand : public testing::Test {
  protected:
    // Runs the program with standard error into a file; gives the exit code.
    int run(const std::string& arguments) {
        const std::string command = "'" GM_BINARY "' " + arguments + " >/dev/null 2>'" +
                                    (scratch / "stderr").string() + "' </dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(scratch / "stderr", std::ios::binary);
        err = std::string(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScratchFolder folder;
    const fs::path scratch = folder.path();
    std::string err;
};

// The four-letter types of an MP4 file's top-level boxes, in file order.
std::vector<std::string> topLevelBoxes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= b.size();) {
        uint64_t size = 0;
        for (size_t i = 0; i < 4; ++i) size = (size << 8) | static_cast<uint8_t>(b[at + i]);
        boxes.push_back(b.substr(at + 4, 4));
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

double seconds(const std::vector<std::string>& lines) {
    return lines.size() == 1 ? std::stod(lines[0]) : -1.0;
}

// H.264 at the default size with FLAC, as long as the show ran, the same in two runs, and
// silent on standard error when that is not a terminal.
TEST_F(RecordCommand, MatroskaAtTheDefaultSizeLastsTheShowAndRepeatsExactly) {
    GM_NEED_MEDIA_TOOLS();
    const fs::path first = scratch / "first.mkv";
    const fs::path second = scratch / "second.mkv";
    // A space tap ends the title early, so 1.5 s reach the text plasma and its mode switch.
    const std::string common = "--headless --until 1.5 --keys space@0.5 --record ";
    ASSERT_EQ(run(common + quoted(first)), 0) << err;
    EXPECT_TRUE(err.empty()) << err;
    ASSERT_EQ(run(common + quoted(second)), 0) << err;

    EXPECT_EQ(probe(first, "-select_streams v", "stream=codec_name,width,height"),
              (std::vector<std::string>{"h264", "1440", "1080"}));
    EXPECT_EQ(probe(first, "-select_streams a", "stream=codec_name,sample_rate"),
              (std::vector<std::string>{"flac", "48000"}));
    EXPECT_NEAR(seconds(probe(first, "", "format=duration")), 1.5, 1.0 / 70);
    // The power-on screen at 0, then every edge before 1.5 s (the mode switch restarts the timing).
    const std::vector<std::string> frames =
        probe(first, "-select_streams v -count_frames", "stream=nb_read_frames");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(std::stoi(frames[0]), 1 + 105, 1);

    const std::string checksums = frameChecksums(first);
    EXPECT_GT(std::count(checksums.begin(), checksums.end(), '\n'), 105);
    EXPECT_EQ(checksums, frameChecksums(second));
}

TEST_F(RecordCommand, Mp4AtAChosenSizeAndConstantRate) {
    GM_NEED_MEDIA_TOOLS();
    const fs::path file = scratch / "show.mp4";
    ASSERT_EQ(
        run("--headless --until 1.5 --record " + quoted(file) + " --record-size 640x480 --record-fps 60"), 0)
        << err;
    EXPECT_EQ(probe(file, "-select_streams v", "stream=codec_name,width,height,avg_frame_rate"),
              (std::vector<std::string>{"h264", "640", "480", "60/1"}));
    EXPECT_EQ(probe(file, "-select_streams a", "stream=codec_name"), (std::vector<std::string>{"aac"}));
    EXPECT_NEAR(seconds(probe(file, "", "format=duration")), 1.5, 1.0 / 60);
    EXPECT_EQ(probe(file, "-select_streams v -count_frames", "stream=nb_read_frames"),
              (std::vector<std::string>{"90"}));
    // The index comes first, so a player can start before the whole file has arrived.
    const std::vector<std::string> boxes = topLevelBoxes(file);
    const auto index = std::find(boxes.begin(), boxes.end(), "moov");
    const auto media = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(index, boxes.end());
    ASSERT_NE(media, boxes.end());
    EXPECT_LT(index, media);
    EXPECT_EQ(boxes.front(), "ftyp");
}

// The file's bytes do not depend on the machine's cores: the encoders' threads are fixed in
// number and the packets go into the file by time, not in the order the threads finish them.
// Both containers, every shown frame at the default size and a constant rate that repeats pictures.
TEST_F(RecordCommand, TheSameFileOnOneCoreAsOnAll) {
    if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0) GM_SKIP_OR_FAIL("taskset is needed");
    const char* cases[][2] = {{"show.mkv", ""}, {"show.mp4", " --record-size 640x480 --record-fps 120"}};
    for (const auto& [name, options] : cases) {
        SCOPED_TRACE(name);
        const fs::path all = scratch / (std::string("all-") + name);
        const fs::path one = scratch / (std::string("one-") + name);
        const std::string common =
            "--headless --until 1 --keys space@0.5" + std::string(options) + " --record ";
        ASSERT_EQ(run(common + quoted(all)), 0) << err;
        ASSERT_EQ(
            std::system(("taskset -c 0 '" GM_BINARY "' " + common + quoted(one) + " </dev/null").c_str()), 0);
        std::ifstream a(all, std::ios::binary);
        std::ifstream b(one, std::ios::binary);
        const std::string first((std::istreambuf_iterator<char>(a)), {});
        const std::string second((std::istreambuf_iterator<char>(b)), {});
        EXPECT_GT(first.size(), 10000u);
        EXPECT_TRUE(first == second) << "the recordings differ";
    }
}

// A lower quality number is a better picture in a larger file; the default is 16.
TEST_F(RecordCommand, QualityTradesSizeForPicture) {
    const std::string common = "--headless --until 1 --record-size 320x240 --record ";
    std::vector<uintmax_t> sizes;
    for (const char* quality : {"", " --record-quality 16", " --record-quality 8", " --record-quality 30"}) {
        const fs::path file = scratch / (std::string("q") + std::to_string(sizes.size()) + ".mkv");
        ASSERT_EQ(run(common + quoted(file) + quality), 0) << err;
        sizes.push_back(fs::file_size(file));
    }
    EXPECT_EQ(sizes[0], sizes[1]) << "16 is the default";
    EXPECT_GT(sizes[2], sizes[1]);
    EXPECT_LT(sizes[3], sizes[1]);
}

// A disk that fills up during the show ends the run with one line and the run-time exit code.
TEST_F(RecordCommand, AFullDiskEndsTheRunWithOneLine) {
    const fs::path file = scratch / "full.mkv";
    fs::create_symlink("/dev/full", file);
    EXPECT_EQ(run("--headless --until 2 --record-size 320x240 --record " + quoted(file)), 1);
    EXPECT_EQ(err.find("gravel-moon: cannot write " + file.string() + ": "), 0u) << err;
    EXPECT_NE(err.find("(No space left on device)"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// On a terminal the run reports its progress on standard error, redrawn in place.
TEST_F(RecordCommand, ShowsAProgressLineOnATerminal) {
    const fs::path file = scratch / "show.mkv";
    const std::string inner = "'" GM_BINARY "' --headless --until 1 --record-size 320x240 --record " +
                              quoted(file) + " 2>&1 >/dev/null";
    const std::string screen = runCommand("script -qec \"" + inner + "\" /dev/null");
    EXPECT_NE(screen.find("\rrecording " + file.string() + ": 1.0 s of 1.0 s show time (100%)"),
              std::string::npos)
        << screen;
    EXPECT_TRUE(fs::exists(file));
}

} // namespace
} // namespace gm
