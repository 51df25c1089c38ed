// --from: a run that starts at a moment writes what the run from power-on writes from that moment
// on, sample for sample (the mix and each stem) and frame for frame, in every scene and with
// keys: the tail of the run from power-on with the same keys and stop time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "host/outputs/png_frame_folder.h"
#include "host/outputs/stem_writer.h"
#include "tests/support/capture_files.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The samples of a WAV file; none when there is no file (a stem silent in its run).
std::vector<int16_t> samplesOf(const fs::path& path) {
    if (!fs::exists(path)) return {};
    return testing::parseWav(testing::readFile(path.string())).samples;
}

// index.csv's lines after the header, by frame number.
std::map<int64_t, std::string> indexLines(const fs::path& folder) {
    std::istringstream in(textOf(folder / "index.csv"));
    std::string line;
    std::getline(in, line);
    std::map<int64_t, std::string> lines;
    while (std::getline(in, line)) lines[std::stoll(line.substr(0, line.find(',')))] = line;
    return lines;
}

struct Moment {
    const char* name;
    std::string keys; // the runs' keys, or none
    double until;     // the stop time of the run from power-on and of the run from the moment
    double from;      // a time whose 48 kHz sample is a whole number
};

class FromAMoment : public ::testing::TestWithParam<Moment> {
  protected:
    ScratchFolder scratch;

    int run(const std::string& arguments) {
        const std::string command = "cd '" + scratch.path().string() + "' && '" GM_BINARY "' " + arguments +
                                    " >/dev/null 2>>stderr </dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The run's outputs, the mix, the stems and the frames, into folder `name`, stopped at the
    // moment's stop time with its keys.
    int runInto(const std::string& name, const std::string& from = "") {
        const Moment& m = GetParam();
        return run(from + "--until " + std::to_string(m.until) + (m.keys.empty() ? "" : " --keys " + m.keys) +
                   " --wav " + name + "/mix.wav --stems " + name + "/stems --frames " + name + "/frames");
    }
};

TEST_P(FromAMoment, WritesTheSamplesAndFramesOfTheRunFromPowerOnFromThere) {
    const Moment& m = GetParam();
    ASSERT_EQ(runInto("whole"), 0) << textOf(scratch / "stderr");
    ASSERT_EQ(runInto("clip", "--from " + std::to_string(m.from) + " "), 0) << textOf(scratch / "stderr");
    const fs::path whole = scratch / "whole";
    const fs::path clip = scratch / "clip";

    // The mix: the whole run's samples from the first at or after the moment.
    const auto first = static_cast<size_t>(std::llround(m.from * 48000));
    const std::vector<int16_t> wholeMix = samplesOf(whole / "mix.wav");
    const std::vector<int16_t> mix = samplesOf(clip / "mix.wav");
    ASSERT_GT(wholeMix.size(), first);
    ASSERT_EQ(mix.size(), wholeMix.size() - first);
    size_t apart = 0;
    for (size_t i = 0; i < mix.size(); ++i) apart += mix[i] != wholeMix[first + i] ? 1u : 0u;
    EXPECT_EQ(apart, 0u) << "samples of the mix apart from the run from power-on";

    // Each stem likewise; a channel without a file is silent in the whole run's tail too. And
    // they sum to the mix within the stems' bound from the first sample on.
    std::vector<int> sum(mix.size(), 0);
    int written = 0;
    for (int channel = 1; channel <= kFmChannels; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const std::string file = StemWriter::stemFileName(channel);
        const std::vector<int16_t> wholeStem = samplesOf(whole / "stems" / file);
        const std::vector<int16_t> stem = samplesOf(clip / "stems" / file);
        size_t stemApart = 0;
        if (stem.empty()) {
            for (size_t i = first; i < wholeStem.size(); ++i) stemApart += wholeStem[i] != 0 ? 1u : 0u;
            EXPECT_EQ(stemApart, 0u) << "samples sounding in the whole run's stem, which has no file here";
            continue;
        }
        ++written;
        ASSERT_EQ(stem.size(), mix.size());
        ASSERT_EQ(wholeStem.size(), wholeMix.size());
        for (size_t i = 0; i < stem.size(); ++i) {
            stemApart += stem[i] != wholeStem[first + i] ? 1u : 0u;
            sum[i] += stem[i];
        }
        EXPECT_EQ(stemApart, 0u) << "samples of the stem apart from the run from power-on";
    }
    EXPECT_GT(written, 0);
    int worst = 0;
    for (size_t i = 0; i < mix.size(); ++i) worst = std::max(worst, std::abs(sum[i] - mix[i]));
    EXPECT_LE(worst, stemSumBound(written));

    // The frames: those of the whole run from the moment on, the same files and index lines.
    const std::map<int64_t, std::string> wholeIndex = indexLines(whole / "frames");
    const std::map<int64_t, std::string> index = indexLines(clip / "frames");
    std::map<int64_t, std::string> wholeTail;
    for (const auto& [number, line] : wholeIndex)
        if (std::stod(line.substr(line.find(',') + 1)) >= m.from) wholeTail[number] = line;
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index, wholeTail);
    size_t framesApart = 0;
    for (const auto& entry : index) {
        const std::string file = PngFrameFolder::frameFileName(entry.first);
        framesApart += textOf(clip / "frames" / file) != textOf(whole / "frames" / file) ? 1u : 0u;
    }
    EXPECT_EQ(framesApart, 0u) << "frames apart from the run from power-on";
}

// Moments in each of the five scenes and at the starts between them (title 0-12 s, text plasma
// to about 48 s, rotozoomer to 56 s, wireframe to 91 s, end scroller), one within the resampler's
// reach of power-on, and with keys: before them (the chip from the table), between them and after
// them (the chip from before the first key).
INSTANTIATE_TEST_SUITE_P(
    Moments, FromAMoment,
    ::testing::Values(Moment{"NearPowerOn", "", 22, 0.001}, Moment{"Title", "", 22, 5},
                      Moment{"TitleToPlasma", "", 22, 11.99}, Moment{"Plasma", "", 22, 20.5},
                      Moment{"PlasmaToRotozoomer", "", 62, 47.99}, Moment{"Rotozoomer", "", 62, 50.3},
                      Moment{"Wireframe", "", 62, 60.123}, Moment{"WireframeToScroller", "", 102, 91.2},
                      Moment{"Scroller", "", 102, 100.7},
                      Moment{"BeforeTheKeys", "space@3,x@20+2,space@33", 40, 2.5},
                      Moment{"BetweenTheKeys", "space@3,x@20+2,space@33", 40, 10},
                      Moment{"AfterTheKeys", "space@3,x@20+2,space@33", 40, 36}),
    CaseName());

} // namespace
} // namespace gm
