// --frames --view music (and scopes) from a moment: an edge's picture is the same from whichever
// moment in the frame before it the run starts, and so is the next edge's. The screen held at the
// start is drawn for its own moment, but the scopes start again at the first edge, which is what a
// player shows first when it lands there (the page's view of a moment it is paused at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "host/outputs/png_frame_folder.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Starts {
    const char* name;
    const char* view;
    std::vector<std::string> froms; // each in the frame before `edge`
    std::string until;
    int64_t edge; // the first edge of every run
};

class MusicViewStart : public ::testing::TestWithParam<Starts> {
  protected:
    ScratchFolder scratch;
};

TEST_P(MusicViewStart, TheFirstEdgesPicturesAreTheSameFromAnyStartBeforeThem) {
    const Starts& s = GetParam();
    std::vector<std::string> first;
    for (const std::string& from : s.froms) {
        SCOPED_TRACE("--from " + from);
        const fs::path folder = scratch / ("from-" + from);
        const std::string command = "'" GM_BINARY "' --headless --from " + from + " --until " + s.until +
                                    " --view " + s.view + " --frames '" + folder.string() +
                                    "' >/dev/null 2>&1 </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::vector<std::string> pictures;
        for (const int64_t number : {s.edge, s.edge + 1}) {
            const fs::path file = folder / PngFrameFolder::frameFileName(number);
            ASSERT_TRUE(fs::exists(file)) << file;
            pictures.push_back(bytesOf(file));
        }
        ASSERT_FALSE(fs::exists(folder / PngFrameFolder::frameFileName(s.edge - 1)));
        if (first.empty()) {
            first = pictures;
            continue;
        }
        EXPECT_TRUE(pictures[0] == first[0])
            << "frame " << s.edge << " differs from --from " << s.froms[0] << "'s";
        EXPECT_TRUE(pictures[1] == first[1])
            << "frame " << s.edge + 1 << " differs from --from " << s.froms[0] << "'s";
    }
}

// The title near power-on (the chip computed from a snapshot a moment after it) and the
// rotozoomer (from a snapshot long before), at the frame's start, inside it and just before the
// edge; the music view whole and the scopes alone.
INSTANTIATE_TEST_SUITE_P(
    Moments, MusicViewStart,
    ::testing::Values(Starts{"TitleMusic", "music", {"0.5", "0.505", "0.5136"}, "0.53", 36},
                      Starts{"RotozoomerScopes", "scopes", {"49.996", "50", "50.0096"}, "50.03", 3505}),
    CaseName());

} // namespace
} // namespace gm
