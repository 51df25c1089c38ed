// Interrupted and failing runs, tried as a user meets them: the real program, real files, real
// signals; every output is then read back and must be whole, and as long as the run went.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/capture_files.h"
#include "tests/support/case_name.h"
#include "tests/support/media_tools.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using testing_media::haveMediaTools;
using testing_media::probe;
using testing_media::quoted;

struct Outcome {
    int exitCode = -1;
    std::string err;
};

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WholeOutputs : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const fs::path scratch = folder.path();

    // Runs the program in the scratch folder; with `signal`, sends it that many seconds in.
    // `environment` goes before the program, e.g. "env SDL_VIDEODRIVER=offscreen".
    Outcome run(const std::string& arguments, int signal = 0, double after = 1.0,
                const std::string& environment = "") {
        const fs::path err = scratch / "stderr";
        std::string command = "cd " + quoted(scratch) + " && ";
        if (signal == 0) {
            command += environment + " '" GM_BINARY "' " + arguments + " >/dev/null 2>stderr </dev/null";
        } else {
            command += "{ " + environment + " '" GM_BINARY "' " + arguments +
                       " >/dev/null 2>stderr </dev/null & pid=$!; sleep " + std::to_string(after) +
                       "; kill -" + std::to_string(signal) + " $pid; wait $pid; }";
        }
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.err = textOf(err);
        return outcome;
    }

    // The hidden temporary files outputs leave behind, if any.
    int leftovers() const {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(scratch))
            if (entry.path().filename().string().starts_with(".")) ++count;
        return count;
    }
};

// The show time the stop line reports: "stopped by SIGINT at 12.345 s of show time".
double stoppedAt(const std::string& err) {
    const size_t end = err.find(" s of show time");
    const size_t at = err.rfind(" at ", end);
    if (end == std::string::npos || at == std::string::npos) return -1;
    return std::stod(err.substr(at + 4, end - at - 4));
}

struct StopCase {
    const char* name;
    int signal;
    int exitCode;
    const char* signalName;
};

class StopSignals : public WholeOutputs, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopSignals, FinishTheOutputsAsShorterWholeFiles) {
    const StopCase& c = GetParam();
    const Outcome outcome =
        run("--until 1000 --wav show.wav --capture-fm show.vgm --capture-fm show.dro", c.signal, 0.5);
    ASSERT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string("stopped by ") + c.signalName), std::string::npos) << outcome.err;
    const double seconds = stoppedAt(outcome.err);
    ASSERT_GT(seconds, 0.0) << outcome.err;
    ASSERT_LT(seconds, 1000.0);

    const testing::WavContent wav = testing::parseWav(testing::readFile((scratch / "show.wav").string()));
    EXPECT_NEAR(static_cast<double>(wav.samples.size()) / 48000.0, seconds, 0.01);
    const testing::VgmContent vgm = testing::parseVgm(testing::readFile((scratch / "show.vgm").string()));
    EXPECT_TRUE(vgm.ended);
    EXPECT_NEAR(static_cast<double>(vgm.endSample) / 44100.0, seconds, 0.05);
    const testing::DroContent dro = testing::parseDro(testing::readFile((scratch / "show.dro").string()));
    EXPECT_GT(dro.writes.size(), 0u);
    EXPECT_LE(static_cast<double>(dro.endMs) / 1000.0, seconds + 0.01);
    EXPECT_EQ(leftovers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, 130, "SIGINT"},
                                           StopCase{"Terminate", SIGTERM, 143, "SIGTERM"},
                                           StopCase{"HangUp", SIGHUP, 129, "SIGHUP"}),
                         CaseName());

TEST_F(WholeOutputs, ASecondSignalEndsAtOnceAndLeavesTheOldFilesAsTheyWere) {
    std::ofstream(scratch / "show.wav") << "an earlier take";
    const std::string command =
        "cd " + quoted(scratch) +
        " && { '" GM_BINARY
        "' --until 1000 --wav show.wav --capture-fm show.dro --record show.mkv 2>stderr </dev/null & "
        "pid=$!; sleep 0.5; kill -INT $pid; kill -INT $pid; wait $pid; }";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130);
    // Either the first signal was still being acted on (the files finished) or the second ended
    // the program: never a cut-off file, never a temporary one left.
    if (textOf(scratch / "show.wav") != "an earlier take" && haveMediaTools()) {
        EXPECT_EQ(probe(scratch / "show.wav", "", "stream=codec_name"),
                  std::vector<std::string>{"pcm_s16le"});
    }
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(WholeOutputs, CtrlCDuringARecordingLeavesVideosThatPlayAsLongAsTheRunWent) {
    if (!haveMediaTools()) GTEST_SKIP() << "ffprobe and ffmpeg are needed to look at the files";
    const Outcome outcome = run("--until 60 --record show.mkv --wav show.wav --capture-fm show.vgm --frames "
                                "frames",
                                SIGINT, 1.0);
    ASSERT_EQ(outcome.exitCode, 130) << outcome.err;
    const double seconds = stoppedAt(outcome.err);
    ASSERT_GT(seconds, 0.0) << outcome.err;

    const std::vector<std::string> duration = probe(scratch / "show.mkv", "", "format=duration");
    ASSERT_EQ(duration.size(), 1u);
    EXPECT_NEAR(std::stod(duration[0]), seconds, 0.05);
    EXPECT_EQ(probe(scratch / "show.wav", "", "stream=codec_name"), std::vector<std::string>{"pcm_s16le"});

    // Every frame listed is a whole PNG, and every PNG is listed.
    std::ifstream index(scratch / "frames" / "index.csv");
    std::string line;
    int listed = -1; // the header
    while (std::getline(index, line)) ++listed;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(scratch / "frames"))
        if (entry.path().extension() == ".png") ++files;
    EXPECT_EQ(files, listed);
    ASSERT_GT(files, 0);
    const fs::path sequence = scratch / "frames" / "%06d.png";
    EXPECT_EQ(std::system(("ffmpeg -v error -i " + quoted(sequence) + " -f null - </dev/null").c_str()), 0);
    EXPECT_EQ(leftovers(), 0);

    // An MP4's index is written once the video ends: stopped early, it is there all the same.
    const Outcome mp4 = run("--until 60 --record show.mp4 --record-size 640x480", SIGINT, 1.0);
    ASSERT_EQ(mp4.exitCode, 130) << mp4.err;
    const std::vector<std::string> mp4Duration = probe(scratch / "show.mp4", "", "format=duration");
    ASSERT_EQ(mp4Duration.size(), 1u);
    EXPECT_NEAR(std::stod(mp4Duration[0]), stoppedAt(mp4.err), 0.05);
    EXPECT_EQ(
        std::system(("ffmpeg -v error -i " + quoted(scratch / "show.mp4") + " -f null - </dev/null").c_str()),
        0);
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(WholeOutputs, ASignalEndsAWindowRunTheWayEscDoes) {
    const Outcome outcome = run("--until 100 --stats", SIGTERM, 1.0,
                                "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"");
    if (outcome.exitCode == 1 && outcome.err.find("no display") != std::string::npos)
        GTEST_SKIP() << "SDL has no offscreen video driver here";
    EXPECT_EQ(outcome.exitCode, 143) << outcome.err;
    EXPECT_NE(outcome.err.find("stopped by SIGTERM"), std::string::npos) << outcome.err;
}

TEST_F(WholeOutputs, AnOutputThatFailsMidRunIsDroppedAndTheOthersEndWhole) {
    // /dev/full takes the file but not its data: the WAV fails when its first block is written.
    fs::create_symlink("/dev/full", scratch / "full.wav");
    const Outcome outcome = run("--until 5 --wav full.wav --capture-fm show.vgm");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("cannot write full.wav: No space left on device"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("the other outputs end at"), std::string::npos) << outcome.err;
    const testing::VgmContent vgm = testing::parseVgm(testing::readFile((scratch / "show.vgm").string()));
    EXPECT_TRUE(vgm.ended);
    EXPECT_LT(vgm.endSample, 5 * 44100);
}

TEST_F(WholeOutputs, ARunThatFailsBeforeTheShowLeavesOldFilesAsTheyWere) {
    std::ofstream(scratch / "good.wav") << "an earlier take";
    const Outcome outcome = run("--wav good.wav --capture-fm /dev/null/x.vgm");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("cannot write /dev/null/x.vgm"), std::string::npos) << outcome.err;
    EXPECT_EQ(textOf(scratch / "good.wav"), "an earlier take");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(WholeOutputs, AFinishedFileKeepsTheModeOfTheFileItReplaces) {
    std::ofstream(scratch / "show.vgm") << "old";
    fs::permissions(scratch / "show.vgm",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(run("--until 1 --capture-fm show.vgm").exitCode, 0);
    EXPECT_EQ(fs::status(scratch / "show.vgm").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_NE(textOf(scratch / "show.vgm"), "old");
}

TEST_F(WholeOutputs, AFramesFolderWithFilesIsRefusedUnlessOverwriteAndThenHoldsThisRunAlone) {
    ASSERT_EQ(run("--until 1 --frames frames").exitCode, 0);
    const Outcome refused = run("--until 0.5 --frames frames");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is not empty; give --overwrite"), std::string::npos) << refused.err;
    ASSERT_TRUE(fs::exists(scratch / "frames" / "000070.png"));

    ASSERT_EQ(run("--until 0.5 --frames frames --overwrite").exitCode, 0);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(scratch / "frames"))
        if (entry.path().extension() == ".png") ++files;
    std::ifstream index(scratch / "frames" / "index.csv");
    std::string line;
    int listed = -1;
    while (std::getline(index, line)) ++listed;
    EXPECT_EQ(files, listed);
    EXPECT_LT(files, 40);
}

TEST_F(WholeOutputs, OneFileUnderTwoNamesIsRefusedBeforeAnythingIsWritten) {
    std::ofstream(scratch / "show.wav") << "kept";
    fs::create_hard_link(scratch / "show.wav", scratch / "linked.vgm");
    fs::create_symlink(scratch / "show.wav", scratch / "pointer.dro");
    for (const std::string other : {"--capture-fm linked.vgm", "--capture-fm pointer.dro"}) {
        const Outcome outcome = run("--wav show.wav " + other);
        EXPECT_EQ(outcome.exitCode, 2) << other;
        EXPECT_NE(outcome.err.find("is also given to --wav"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(textOf(scratch / "show.wav"), "kept");
}

TEST_F(WholeOutputs, APipeOrAFolderAsATargetIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((scratch / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(scratch / "folder.vgm");
    const Outcome pipe = run("--wav pipe.wav");
    EXPECT_EQ(pipe.exitCode, 1);
    EXPECT_NE(pipe.err.find("cannot write pipe.wav: it is a pipe"), std::string::npos) << pipe.err;
    const Outcome folderTarget = run("--capture-fm folder.vgm");
    EXPECT_EQ(folderTarget.exitCode, 1);
    EXPECT_NE(folderTarget.err.find("cannot write folder.vgm: it is a folder"), std::string::npos)
        << folderTarget.err;
}

TEST_F(WholeOutputs, MissingFoldersOnTheWayAreMadeForEveryOutput) {
    ASSERT_EQ(run("--until 0.2 --wav a/b/show.wav --capture-fm c/show.dro --frames d/e").exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(scratch / "a" / "b" / "show.wav"));
    EXPECT_TRUE(fs::is_regular_file(scratch / "c" / "show.dro"));
    EXPECT_TRUE(fs::is_regular_file(scratch / "d" / "e" / "index.csv"));
}

TEST_F(WholeOutputs, StandardOutputThatCannotBeWrittenIsAnError) {
    const std::string program = "'" GM_BINARY "'";
    const int full =
        std::system((program + " --dump-stream >/dev/full 2>" + quoted(scratch / "err")).c_str());
    EXPECT_EQ(WIFEXITED(full) ? WEXITSTATUS(full) : -1, 1);
    EXPECT_NE(textOf(scratch / "err").find("cannot write to standard output: No space left on device"),
              std::string::npos)
        << textOf(scratch / "err");
    // A closed pipe ends the program quietly, with the shell's code for it: the reader has gone
    // before the program writes, whether the program is ended by SIGPIPE or sees EPIPE.
    for (const std::string pipeSignal : {"default", "ignore"}) {
        const std::string trap = pipeSignal == "ignore" ? "trap \\\"\\\" PIPE; " : "";
        const std::string closed = "bash -c \"" + trap +
                                   "{ sleep 0.3; exec '" GM_BINARY "' --dump-stream 2>" +
                                   quoted(scratch / "err2") + "; } | true; exit \\${PIPESTATUS[0]}\"";
        const int pipeStatus = std::system(closed.c_str());
        EXPECT_EQ(WIFEXITED(pipeStatus) ? WEXITSTATUS(pipeStatus) : -1, 141) << pipeSignal;
    }
    EXPECT_EQ(textOf(scratch / "err2"), "");
}

TEST_F(WholeOutputs, AHeadlessRunWithoutOutputsSaysWhatItDid) {
    const Outcome outcome = run("--headless --until 2");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.err.find("ran headless to 2.000 s"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("wrote nothing"), std::string::npos) << outcome.err;
}

// --from: a still or a clip without writing the show before it.
TEST_F(WholeOutputs, FromGivesTheFramesOfARunFromTheStartFromThatTimeOn) {
    ASSERT_EQ(run("--until 50 --frames whole").exitCode, 0);
    ASSERT_EQ(run("--from 48 --until 50 --frames clip --capture-fm clip.vgm --wav clip.wav").exitCode, 0);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(scratch / "clip")) {
        if (entry.path().extension() != ".png") continue;
        ++files;
        EXPECT_EQ(textOf(entry.path()), textOf(scratch / "whole" / entry.path().filename()))
            << entry.path().filename();
    }
    // Frames 3365 to 3504 lie from 48 s to 50 s at 70.086 Hz.
    EXPECT_EQ(files, 140);
    EXPECT_TRUE(fs::exists(scratch / "clip" / "003365.png"));
    EXPECT_FALSE(fs::exists(scratch / "clip" / "003364.png"));
    // The index lists those frames with their show times, as the whole run's index does.
    const std::string wholeIndex = textOf(scratch / "whole" / "index.csv");
    const std::string clipIndex = textOf(scratch / "clip" / "index.csv");
    const std::string firstLine = clipIndex.substr(clipIndex.find('\n') + 1);
    EXPECT_NE(wholeIndex.find(firstLine), std::string::npos);

    // The capture starts with the chip's registers as they stand at 48 s, then runs 2 s.
    const testing::VgmContent vgm = testing::parseVgm(testing::readFile((scratch / "clip.vgm").string()));
    ASSERT_FALSE(vgm.writes.empty());
    EXPECT_EQ(vgm.writes.front().time, 0);
    EXPECT_NEAR(static_cast<double>(vgm.endSample), 2 * 44100.0, 2.0);
    const testing::WavContent wav = testing::parseWav(testing::readFile((scratch / "clip.wav").string()));
    EXPECT_NEAR(static_cast<double>(wav.samples.size()), 2 * 48000.0, 2.0);
}

} // namespace
} // namespace gm
