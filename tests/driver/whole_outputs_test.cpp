// Interrupted and failing runs, tried as a user meets them: the real program, real files, real
// signals; every output is then read back and must be whole, and as long as the run went.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/capture_files.h"
#include "tests/support/case_name.h"
#include "tests/support/media_tools.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/skip_or_fail.h"
#include "tests/support/window_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using testing_media::probe;
using testing_media::quoted;

struct Outcome {
    int exitCode = -1;
    std::string out; // of a run that is not sent signals
    std::string err;
    bool sawSign = false; // for a run that is sent signals: the sign came before the program ended
};

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool holdsMoreThan(const fs::path& path, uintmax_t bytes) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return !error && size > bytes;
}

// A sign that the show runs: a file in the scratch folder that holds data.
struct Sign {
    std::string what;
    std::function<bool(const fs::path& scratch)> seen;
};

// A file that holds data: a frame of --frames, the sound SDL's disk device has played.
Sign fileWithData(const fs::path& name) {
    return {name.string(), [name](const fs::path& scratch) { return holdsMoreThan(scratch / name, 0); }};
}

// The first frame of --frames frames.
const Sign kFirstFrame = fileWithData(fs::path("frames") / "000001.png");

class WholeOutputs : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const fs::path scratch = folder.path();

    // Runs the program in the scratch folder. `environment` goes before the program, e.g.
    // "env SDL_VIDEODRIVER=offscreen".
    Outcome run(const std::string& arguments, const std::string& environment = "") {
        const std::string command = "cd " + quoted(scratch) + " && " + environment + " '" GM_BINARY "' " +
                                    arguments + " >stdout 2>stderr </dev/null";
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = textOf(scratch / "stdout");
        outcome.err = textOf(scratch / "stderr");
        return outcome;
    }

    // Starts the program in the scratch folder, waits for the sign that the show runs, then sends
    // it `signals`, `gap` apart, and waits for its end. A sign that has not come after two minutes
    // ends the program at once.
    Outcome runAndSignal(const std::string& arguments, const Sign& sign, std::initializer_list<int> signals,
                         const std::string& environment = "",
                         std::chrono::microseconds gap = std::chrono::microseconds(0)) {
        // exec all the way down, so that the signals reach the program itself.
        const std::string command = "cd " + quoted(scratch) + " && exec " + environment +
                                    " '" GM_BINARY "' " + arguments + " >/dev/null 2>stderr </dev/null";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        Outcome outcome;
        if (pid < 0) {
            ADD_FAILURE() << "cannot start the program";
            return outcome;
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        bool ended = false;
        for (;;) {
            if (sign.seen(scratch)) {
                outcome.sawSign = true;
                break;
            }
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << sign.what << " has not come in two minutes";
                kill(pid, SIGKILL);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (outcome.sawSign)
            for (const int* signal = signals.begin(); signal != signals.end(); ++signal) {
                if (signal != signals.begin() && gap.count() > 0) std::this_thread::sleep_for(gap);
                kill(pid, *signal);
            }
        if (!ended) waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.err = textOf(scratch / "stderr");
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

std::string idAt(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// A WAV file as the program finishes it below 4 GiB: RIFF, not RF64, with the 28-byte JUNK chunk
// that keeps the place of a ds64 chunk; the RIFF size is the file's length less 8, and the data
// chunk comes last, its size the bytes that follow its header.
void expectWholeWav(const std::vector<uint8_t>& b) {
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(idAt(b, 0), "RIFF");
    EXPECT_EQ(testing::u32At(b, 4), b.size() - 8) << "RIFF size";
    EXPECT_EQ(idAt(b, 8), "WAVE");
    EXPECT_EQ(idAt(b, 12), "JUNK");
    EXPECT_EQ(testing::u32At(b, 16), 28u);
    size_t at = 12;
    while (at + 8 <= b.size() && idAt(b, at) != "data") {
        const uint32_t size = testing::u32At(b, at + 4);
        at += 8 + size + size % 2;
    }
    ASSERT_LE(at + 8, b.size()) << "no data chunk";
    EXPECT_EQ(testing::u32At(b, at + 4), b.size() - at - 8) << "data size";
    EXPECT_EQ((b.size() - at - 8) % 2, 0u) << "16-bit samples";
}

// A DRO 2.0 file as the program finishes it: the header's count of register/value pairs is what
// the file holds after the header and the codemap, and its length in milliseconds is the sum of
// the delays among those pairs.
void expectWholeDro(const std::vector<uint8_t>& b) {
    ASSERT_GE(b.size(), 0x1Au);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "DBRAWOPL");
    EXPECT_EQ(testing::u16At(b, 0x08), 2u);
    EXPECT_EQ(testing::u16At(b, 0x0A), 0u);
    const size_t pairsAt = 0x1Au + b[0x19];
    ASSERT_GE(b.size(), pairsAt);
    EXPECT_EQ(2 * uint64_t{testing::u32At(b, 0x0C)}, b.size() - pairsAt) << "pairs";
    EXPECT_EQ(testing::u32At(b, 0x10), testing::parseDro(b).endMs) << "length in ms";
}

// A VGM file as the program finishes it: its end offset is the file's end, the GD3 tag ends it.
void expectWholeVgm(const std::vector<uint8_t>& b) {
    ASSERT_GE(b.size(), 0x100u);
    EXPECT_EQ(idAt(b, 0), "Vgm ");
    EXPECT_EQ(testing::u32At(b, 0x04), b.size() - 4) << "end offset";
    const size_t gd3 = 0x14 + testing::u32At(b, 0x14);
    ASSERT_LE(gd3 + 12, b.size());
    EXPECT_EQ(idAt(b, gd3), "Gd3 ");
    EXPECT_EQ(gd3 + 12 + testing::u32At(b, gd3 + 8), b.size()) << "GD3 length";
}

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
    const Outcome outcome = runAndSignal(
        "--until 1000 --wav show.wav --capture-fm show.vgm --capture-fm show.dro --frames frames",
        kFirstFrame, {c.signal});
    ASSERT_TRUE(outcome.sawSign) << outcome.err;
    ASSERT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string("stopped by ") + c.signalName), std::string::npos) << outcome.err;
    const double seconds = stoppedAt(outcome.err);
    ASSERT_GT(seconds, 0.0) << outcome.err;
    ASSERT_LT(seconds, 1000.0);

    const std::vector<uint8_t> wavBytes = testing::readFile((scratch / "show.wav").string());
    expectWholeWav(wavBytes);
    const testing::WavContent wav = testing::parseWav(wavBytes);
    EXPECT_NEAR(static_cast<double>(wav.samples.size()) / 48000.0, seconds, 0.01);
    const std::vector<uint8_t> vgmBytes = testing::readFile((scratch / "show.vgm").string());
    expectWholeVgm(vgmBytes);
    const testing::VgmContent vgm = testing::parseVgm(vgmBytes);
    EXPECT_TRUE(vgm.ended);
    EXPECT_NEAR(static_cast<double>(vgm.endSample) / 44100.0, seconds, 0.05);
    const std::vector<uint8_t> droBytes = testing::readFile((scratch / "show.dro").string());
    expectWholeDro(droBytes);
    const testing::DroContent dro = testing::parseDro(droBytes);
    EXPECT_GT(dro.writes.size(), 0u);
    EXPECT_LE(static_cast<double>(dro.endMs) / 1000.0, seconds + 0.01);
    EXPECT_EQ(leftovers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, 130, "SIGINT"},
                                           StopCase{"Terminate", SIGTERM, 143, "SIGTERM"},
                                           StopCase{"HangUp", SIGHUP, 129, "SIGHUP"}),
                         CaseName());

// What a folder holds: each file's name and bytes, folders marked by a slash.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory())
            contents[name + "/"] = "";
        else
            contents[name] = textOf(entry.path());
    }
    return contents;
}

// Two stop signals in a row, at gaps from none to longer than the outputs take to finish: the
// second ends the program at once with every old file as it was (the frames it replaced back,
// the stems folder it made gone) and says so, naming them; or, should the outputs all have been
// written before it came, the first stopped the run with every output whole.
TEST_F(WholeOutputs, ASecondSignalEndsAtOnceAndLeavesEveryOldFileAsItWas) {
    const std::string run = "--until 1000 --frames frames --overwrite --wav show.wav --stems stems "
                            "--capture-fm show.vgm --capture-fm show.dro --record show.mkv";
    const std::vector<std::string> files = {"show.wav", "show.vgm", "show.dro", "show.mkv"};
    int endedAtOnce = 0;
    for (const int gapMs : {0, 1, 3, 10, 30, 200}) {
        SCOPED_TRACE(std::to_string(gapMs) + " ms apart");
        fs::remove_all(scratch);
        fs::create_directories(scratch / "frames");
        for (const std::string& file : files) std::ofstream(scratch / file) << "an earlier take";
        for (const char* frame : {"000001.png", "000002.png", "009999.png"})
            std::ofstream(scratch / "frames" / frame) << "an earlier frame";
        std::ofstream(scratch / "frames" / "index.csv") << "an earlier index";
        const std::map<std::string, std::string> before = contentsOf(scratch);
        const Outcome outcome = runAndSignal(run, fileWithData(fs::path("frames") / "000100.png"),
                                             {SIGINT, SIGINT}, "", std::chrono::milliseconds(gapMs));
        ASSERT_TRUE(outcome.sawSign) << outcome.err;
        EXPECT_EQ(outcome.exitCode, 130) << outcome.err;
        const std::string atOnce = "gravel-moon: a second SIGINT ended the program at once, with no output "
                                   "written; frames, show.wav, stems, show.vgm, show.dro and show.mkv are as "
                                   "they were\n";
        if (outcome.err == atOnce) {
            ++endedAtOnce;
            std::map<std::string, std::string> after = contentsOf(scratch);
            after.erase("stderr");
            EXPECT_EQ(after, before);
            continue;
        }
        // Not at once: the first signal's run wrote every output whole before the second came.
        EXPECT_NE(outcome.err.find("gravel-moon: stopped by SIGINT at "), std::string::npos) << outcome.err;
        expectWholeWav(testing::readFile((scratch / "show.wav").string()));
        expectWholeVgm(testing::readFile((scratch / "show.vgm").string()));
        expectWholeDro(testing::readFile((scratch / "show.dro").string()));
        EXPECT_NE(textOf(scratch / "show.mkv"), "an earlier take");
        EXPECT_FALSE(fs::exists(scratch / "frames" / "009999.png"));
        EXPECT_TRUE(fs::exists(scratch / "stems" / "channel-1.wav"));
        EXPECT_EQ(leftovers(), 0);
    }
    // The outputs take tens of milliseconds to finish, so the short gaps end the program at once.
    EXPECT_GE(endedAtOnce, 2);
}

// The recordings are stopped once a second of the show is in the frames folder, so that they
// hold more than a frame or two.
TEST_F(WholeOutputs, CtrlCDuringARecordingLeavesVideosThatPlayAsLongAsTheRunWent) {
    GM_NEED_MEDIA_TOOLS();
    const Outcome outcome =
        runAndSignal("--until 60 --record show.mkv --wav show.wav --capture-fm show.vgm --frames frames",
                     fileWithData(fs::path("frames") / "000070.png"), {SIGINT});
    ASSERT_TRUE(outcome.sawSign) << outcome.err;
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
    const Outcome mp4 = runAndSignal("--until 60 --record show.mp4 --record-size 640x480 --frames mp4-frames",
                                     fileWithData(fs::path("mp4-frames") / "000070.png"), {SIGINT});
    ASSERT_TRUE(mp4.sawSign) << mp4.err;
    ASSERT_EQ(mp4.exitCode, 130) << mp4.err;
    const std::vector<std::string> mp4Duration = probe(scratch / "show.mp4", "", "format=duration");
    ASSERT_EQ(mp4Duration.size(), 1u);
    EXPECT_NEAR(std::stod(mp4Duration[0]), stoppedAt(mp4.err), 0.05);
    EXPECT_EQ(
        std::system(("ffmpeg -v error -i " + quoted(scratch / "show.mp4") + " -f null - </dev/null").c_str()),
        0);
    EXPECT_EQ(leftovers(), 0);
}

// SDL's disk sound device writes what the window plays into a file: once there is sound in it,
// the show runs in the window.
TEST_F(WholeOutputs, ASignalEndsAWindowRunTheWayEscDoes) {
    const Outcome outcome =
        runAndSignal("--until 100 --stats", fileWithData("sound.raw"), {SIGTERM},
                     test_machine::windowEnvironment("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw"));
    if (outcome.exitCode == 1 && outcome.err.find("no display") != std::string::npos)
        GM_SKIP_OR_FAIL(test_machine::noDisplay(outcome.err));
    ASSERT_TRUE(outcome.sawSign) << outcome.err;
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
    // (the shell waits for it) before the program writes, whether the program is ended by
    // SIGPIPE or sees EPIPE.
    for (const std::string pipeSignal : {"default", "ignore"}) {
        const std::string trap = pipeSignal == "ignore" ? "trap \\\"\\\" PIPE; " : "";
        const std::string closed = "bash -c \"" + trap +
                                   "exec 3> >(true); wait \\$!; '" GM_BINARY "' --dump-stream >&3 2>" +
                                   quoted(scratch / "err2") + "; exit \\$?\"";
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

// The show time --stats reports the FM chip left out up to ("FM chip: left out up to 95.014 s
// (the built-in table: ...)"), or -1 when the run computed it in full.
double chipLeftOutUpTo(const std::string& out) {
    const std::string sign = "FM chip: left out up to ";
    const size_t at = out.find(sign);
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + sign.size()));
}

// --from with no key before it leaves the FM chip out up to the last of the show's built-in chip
// snapshots before the start; a key at 0.5 s (X, which the show never reads) leaves it out only
// up to the first snapshot, at the first frame. Both give the same sound and the same capture.
TEST_F(WholeOutputs, FromSoundsTheSameWhetherItStartsFromAChipSnapshotOrComputesTheChipInFull) {
    for (const char* from : {"52.3", "100"}) {
        SCOPED_TRACE(from);
        const std::string clip =
            std::string("--from ") + from + " --until " + std::to_string(std::stod(from) + 1.5) + " --stats";
        const Outcome snapshot = run(clip + " --wav snapshot.wav --capture-fm snapshot.vgm");
        ASSERT_EQ(snapshot.exitCode, 0);
        const Outcome full = run(clip + " --keys x@0.5 --wav full.wav --capture-fm full.vgm");
        ASSERT_EQ(full.exitCode, 0);
        // The chip went from the table's last snapshot (two a second) before the start, and with
        // the key from its first.
        const double skippedTo = chipLeftOutUpTo(snapshot.out);
        EXPECT_GT(skippedTo, std::stod(from) - 0.5) << snapshot.out;
        EXPECT_LE(skippedTo, std::stod(from)) << snapshot.out;
        EXPECT_NE(snapshot.out.find("(the built-in table: 337 chip snapshots of this build)"),
                  std::string::npos)
            << snapshot.out;
        EXPECT_GT(chipLeftOutUpTo(full.out), 0.0) << full.out;
        EXPECT_LT(chipLeftOutUpTo(full.out), 1.0 / 70) << full.out;
        const std::string sound = textOf(scratch / "snapshot.wav");
        EXPECT_GT(sound.size(), 100000u);
        EXPECT_EQ(sound, textOf(scratch / "full.wav"));
        EXPECT_EQ(textOf(scratch / "snapshot.vgm"), textOf(scratch / "full.vgm"));
    }
}

} // namespace
} // namespace gm
