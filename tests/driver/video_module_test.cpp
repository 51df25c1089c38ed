// The video recorder lives in a module next to the program, loaded only when a run records.
// A program without it still runs, and says plainly why it cannot record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace gm {
namespace {

namespace fs = std::filesystem;

TEST(VideoModule, AProgramWithoutItRunsAndRefusesOnlyToRecord) {
    const fs::path scratch = fs::temp_directory_path() / ("gm_video_module_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const fs::path lonely = scratch / "gravel-moon";
    fs::copy_file(GM_BINARY, lonely, fs::copy_options::overwrite_existing);
    const auto run = [&](const std::string& arguments, std::string& err) {
        std::string command = "'";
        command += lonely.string();
        command += "' " + arguments + " >/dev/null 2>'";
        command += (scratch / "stderr").string();
        command += "' </dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(scratch / "stderr", std::ios::binary);
        err = std::string(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string err;
    EXPECT_EQ(run("--headless --until 1", err), 0) << err;
    EXPECT_EQ(run("--until 1 --record '" + (scratch / "show.mkv").string() + "'", err), 1);
    EXPECT_NE(err.find("video recording is not available (libgm_video.so"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(scratch / "show.mkv"));
    fs::remove_all(scratch);
}

} // namespace
} // namespace gm
