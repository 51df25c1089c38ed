#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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
// ends it.
[[noreturn]] void stageFilesForever(const fs::path& folder) {
    installStopSignals();
    for (int i = 0;; ++i) {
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
TEST(StagedFile, ASecondStopSignalAtAnyMomentLeavesNoTemporaryFile) {
    ScratchFolder scratch;
    constexpr int kRuns = 60;
    int leftBehind = 0;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path folder = scratch / std::to_string(run);
        fs::create_directories(folder);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) stageFilesForever(folder);
        // Once it has finished a file or two.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(folder / "take1.bin") && std::chrono::steady_clock::now() < giveUp)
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
    }
    EXPECT_EQ(leftBehind, 0) << "temporary files left behind in " << kRuns << " runs";
}

} // namespace
} // namespace gm
