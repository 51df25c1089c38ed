// --stems, made by the built program as a user would make them: each channel's sound beside the
// mix of --wav, the silent channels named, a folder in use refused, whole files when stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/outputs/stem_writer.h"
#include "tests/support/capture_files.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error.
std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> samplesOf(const fs::path& path) {
    return testing::parseWav(testing::readFile(path.string())).samples;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // A last line without a newline is kept, while a newline at the very end adds no empty
        // line: "a\nb" and "a\nb\n" both give two lines.
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.starts_with(prefix)) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A set, because a directory is listed in no fixed order. Names that start with a dot are
// included, so temporary files left behind show up.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The program is run from inside the scratch folder, so the tests can pass short relative paths
// and compare messages that repeat them word for word.
class Stems : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const fs::path scratch = folder.path();
    // What the latest run() printed to stderr; the next call replaces it.
    std::string err;

    int run(const std::string& arguments) {
        const std::string command = "cd '" + scratch.string() + "' && '" GM_BINARY "' " + arguments +
                                    " >/dev/null 2>stderr </dev/null";
        const int status = std::system(command.c_str());
        err = textOf(scratch / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// 30 s after a space tap at 5 s: the title and the text plasma, the song on its first four
// channels.
TEST_F(Stems, EachSoundingChannelBesideTheMixSummingToItWithinTheBound) {
    ASSERT_EQ(run("--until 30 --keys space@5 --wav mix.wav --stems stems"), 0) << err;
    // The whole list is compared, so a second line with this prefix would fail as well.
    EXPECT_EQ(
        linesStarting(err, "gravel-moon: stems:"),
        std::vector<std::string>{
            "gravel-moon: stems: channels 5, 6, 7, 8 and 9 are silent in this run; no file written for them"})
        << err;
    EXPECT_EQ(filesIn(scratch / "stems"),
              (std::set<std::string>{"channel-1.wav", "channel-2.wav", "channel-3.wav", "channel-4.wav"}));

    const std::vector<int16_t> mix = samplesOf(scratch / "mix.wav");
    ASSERT_NEAR(static_cast<double>(mix.size()), 30.0 * 48000, 2.0);
    std::vector<std::vector<int16_t>> stems;
    for (int channel = 1; channel <= 4; ++channel) {
        const auto wav = testing::parseWav(
            testing::readFile((scratch / "stems" / StemWriter::stemFileName(channel)).string()));
        EXPECT_EQ(wav.sampleRate, 48000u);
        EXPECT_EQ(wav.channels, 1);
        // Fatal, because the sum below reads each stem at every index of the mix.
        ASSERT_EQ(wav.samples.size(), mix.size()) << channel;
        double energy = 0;
        for (int16_t s : wav.samples) energy += static_cast<double>(s) * s;
        EXPECT_GT(energy / static_cast<double>(mix.size()), 10.0) << "channel " << channel << " is heard";
        stems.push_back(wav.samples);
    }
    int worst = 0;
    int64_t apart = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        // Added up as int: four 16-bit samples can reach 131068, far outside the range of one.
        int sum = 0;
        for (const auto& stem : stems) sum += stem[i];
        worst = std::max(worst, std::abs(mix[i] - sum));
        apart += mix[i] != sum ? 1 : 0;
    }
    EXPECT_LE(worst, stemSumBound(4)) << apart << " samples apart";
    // Four parts of 0.3 would each round to 0 while their mix of 1.2 rounds to 1. A count of zero
    // would mean that the mix is just the sum of the rounded stems.
    EXPECT_GT(apart, 0) << "the resamplers round each on its own";
}

TEST_F(Stems, AFolderInUseIsRefusedBeforeAnythingIsWritten) {
    fs::create_directory(scratch / "used");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // program looks at the folder.
    std::ofstream(scratch / "used" / "channel-1.wav") << "an earlier take";
    EXPECT_EQ(run("--until 1 --stems used --wav mix.wav"), 1);
    EXPECT_EQ(err, "gravel-moon: the stems folder used is not empty; choose a new or empty folder\n");
    EXPECT_EQ(filesIn(scratch / "used"), std::set<std::string>{"channel-1.wav"});
    EXPECT_EQ(textOf(scratch / "used" / "channel-1.wav"), "an earlier take");
    // The mix was asked for in the same command; its absence shows that the refusal came before
    // that output was created.
    EXPECT_FALSE(fs::exists(scratch / "mix.wav"));

    std::ofstream(scratch / "plain") << "a file";
    EXPECT_EQ(run("--until 1 --stems plain"), 1);
    EXPECT_EQ(err, "gravel-moon: cannot write stems into plain: it is not a folder\n");

    // Usage errors: a folder another output writes into, and a core without channels.
    EXPECT_EQ(run("--until 1 --stems out --frames out"), 2);
    // Exit code 2 stands for arguments that contradict each other, 1 for a folder that turned out
    // unusable.
    EXPECT_NE(err.find("--stems: 'out' is also given to --frames"), std::string::npos) << err;
    EXPECT_EQ(run("--until 1 --stems out --wav out/mix.wav"), 2);
    EXPECT_NE(err.find("--wav: 'out/mix.wav' is inside the --stems folder 'out'"), std::string::npos) << err;
    // The reverse nesting of the case before: here the stems folder would contain the other
    // output's folder.
    EXPECT_EQ(run("--until 1 --frames out/frames --stems out"), 2);
    EXPECT_NE(err.find("--stems: the folder 'out' holds --frames's 'out/frames'"), std::string::npos) << err;
    EXPECT_EQ(run("--until 1 --stems out --fm-core dosbox"), 2);
    EXPECT_EQ(err, "gravel-moon: --stems: the dosbox FM core cannot give each channel's signal; use "
                   "--fm-core nuked (the default) (see gravel-moon --help)\n");
    EXPECT_FALSE(fs::exists(scratch / "out"));
}

// Ctrl+C once the stems' temporary files hold sound: the stems written are whole and as long as
// the mix.
TEST_F(Stems, CtrlCLeavesWholeStemsAsLongAsTheMix) {
    // exec puts the program in the shell's place, so the pid from fork() is the program's own and
    // receives both the signal and the wait.
    const std::string command = "cd '" + scratch.string() +
                                "' && exec '" GM_BINARY
                                "' --until 1000 --wav mix.wav --stems stems >/dev/null 2>stderr </dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which would otherwise run and print twice.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool sounding = false;
    int status = 0;
    while (!sounding && std::chrono::steady_clock::now() < giveUp) {
        std::error_code ignored;
        // The folder may not exist yet; with an error code the iterator is then simply empty and
        // the loop tries again. At 2 bytes a sample, 200000 bytes are about 2 s of sound.
        for (const auto& entry : fs::directory_iterator(scratch / "stems", ignored))
            if (entry.path().filename().string().starts_with(".channel-1.wav.") &&
                fs::file_size(entry.path(), ignored) > 200000)
                sounding = true;
        // If the program ends early, this collects its status and stops the polling at once
        // instead of using up the two minutes.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sounding) << textOf(scratch / "stderr");
    kill(pid, SIGINT);
    // Blocks until the program has finished its files, so nothing below reads them half written.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 128 plus 2, the number of SIGINT. Together with WIFEXITED it shows that the program handled
    // the signal and exited by itself.
    EXPECT_EQ(WEXITSTATUS(status), 130) << textOf(scratch / "stderr");

    const std::vector<int16_t> mix = samplesOf(scratch / "mix.wav");
    ASSERT_GT(mix.size(), 48000u);
    const std::set<std::string> files = filesIn(scratch / "stems");
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        // Temporary names begin with a dot, so this prefix check fails for them.
        EXPECT_TRUE(name.starts_with("channel-")) << name << " (a temporary file left)";
        const std::vector<uint8_t> bytes = testing::readFile((scratch / "stems" / name).string());
        const auto wav = testing::parseWav(bytes);
        // A RIFF size leaves out the 8 bytes of its own tag and size field, so a match shows that
        // the header fits the final length.
        EXPECT_EQ(wav.riffSize, bytes.size() - 8) << name;
        EXPECT_EQ(wav.dataBytes, 2 * mix.size()) << name;
        EXPECT_EQ(wav.samples.size(), mix.size()) << name;
    }
}

} // namespace
} // namespace gm
