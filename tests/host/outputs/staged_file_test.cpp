#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/common/stop_signals.h"
#include "host/outputs/staged_file.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// Makes, writes and commits or discards staged files in `folder` until a second stop signal
// ends it; with `held`, while the run holds its outputs' names.
[[noreturn]] void stageFilesForever(const fs::path& folder, bool held = false) {
    installStopSignals();
    if (held) holdCommits("take0.bin to take3.bin are as they were");
    for (int i = 0;; ++i) {
        // Whole files wait in slots of their own: a run has a few dozen at most.
        while (held && i >= 40) pause();
        StagedFile file((folder / ("take" + std::to_string(i % 4) + ".bin")).string());
        const int descriptor = file.takeDescriptor();
        const char bytes[] = "some bytes";
        if (write(descriptor, bytes, sizeof bytes) != sizeof bytes) _exit(3);
        close(descriptor);
        if (i % 3 == 0)
            file.discard();
        else
            file.commit();
    }
}

int hiddenFiles(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) ++count;
    return count;
}

// A second stop signal ends the program at once, removing the temporary files of the outputs not
// finished. It may come at any moment of a file's life (made, written, committed, discarded), so
// the signals are sent to many runs at whatever moment each has reached.
// While the run holds its outputs' names, whole files wait, so a second stop signal at any
// moment leaves every target as it was too.
TEST(StagedFile, ASecondStopSignalAtAnyMomentLeavesNoTemporaryFile) {
    ScratchFolder scratch;
    constexpr int kRuns = 60;
    int leftBehind = 0;
    int replaced = 0;
    for (int run = 0; run < kRuns; ++run) {
        const bool held = run % 2 == 1;
        const fs::path folder = scratch / std::to_string(run);
        fs::create_directories(folder);
        if (held)
            for (int i = 0; i < 4; ++i)
                std::ofstream(folder / ("take" + std::to_string(i) + ".bin")) << "old";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) stageFilesForever(folder, held);
        // Once it has made a file or two.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto madeSome = [&] {
            if (!held) return fs::exists(folder / "take1.bin");
            int files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
            return files > 5;
        };
        while (!madeSome() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * run));
        // Signals sent while one is pending merge into one: the second is sent again until the
        // program has ended.
        kill(child, SIGINT);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
            kill(child, SIGINT);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_EQ(ended, child);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << "run " << run;
        leftBehind += hiddenFiles(folder);
        if (held)
            for (int i = 0; i < 4; ++i) {
                std::ifstream in(folder / ("take" + std::to_string(i) + ".bin"));
                replaced += std::string(std::istreambuf_iterator<char>(in), {}) != "old" ? 1 : 0;
            }
    }
    EXPECT_EQ(leftBehind, 0) << "temporary files left behind in " << kRuns << " runs";
    EXPECT_EQ(replaced, 0) << "targets replaced while the run held their names";
}

} // namespace
} // namespace gm
