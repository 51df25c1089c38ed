/*
 * Feeds synthetic nine-channel FM sound to the stem writer and checks the WAV files, the folder
 * and the error texts that result. The main test sends one signal along three paths in step: the
 * raw channels to the stem writer, their sum to a mix, and the sounding channels singly to WAVs of
 * their own. Once the writers have finished, the files are read back and compared sample by sample
 * within small rounding bounds. Other tests cover the line about silent channels, a writer dropped
 * unfinished, and paths it must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/outputs/output_error.h"
#include "host/outputs/stem_writer.h"
#include "host/outputs/wav_writer.h"
#include "machine/fm/fm_card.h"
#include "tests/support/capture_files.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

struct LineCase {
    const char* name;
    std::vector<int> silent;
    std::string line;
};

class SilentStemsLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SilentStemsLine, NamesTheChannelsWithoutAFile) {
    EXPECT_EQ(silentStemsLine(GetParam().silent), GetParam().line);
}

// One case for each wording: nothing to report, the singular, two numbers joined by "and", commas
// before the last, and all nine channels, which are not listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentStemsLine,
    ::testing::Values(
        LineCase{"None", {}, ""},
        LineCase{"One", {9}, "stems: channel 9 is silent in this run; no file written for it"},
        LineCase{"Two", {1, 9}, "stems: channels 1 and 9 are silent in this run; no file written for them"},
        LineCase{"Three",
                 {7, 8, 9},
                 "stems: channels 7, 8 and 9 are silent in this run; no file written for them"},
        LineCase{"All",
                 {1, 2, 3, 4, 5, 6, 7, 8, 9},
                 "stems: every channel is silent in this run; no file written"}),
    CaseName());

// Half-wave tones with an offset, as the chip's waveforms sit, on channels 1, 4 and 9; the others
// silent. Channel 9 starts late and loud.
FmChannelFrame frameAt(int64_t n) {
    // Zeroed, so the channels not set below are exactly silent. The result depends on n alone, so
    // blocks can be cut anywhere without a break in the tones.
    FmChannelFrame frame{};
    const double t = static_cast<double>(n) / kFmSampleRateHz;
    // The peaks add up to at most 9000 + 7500 + 12000 = 28500, so the sum of the channels fits in
    // 16 bits.
    frame[0] = static_cast<int32_t>(std::max(0.0, 9000 * std::sin(2 * M_PI * 220 * t)));
    frame[3] = static_cast<int32_t>(6000 * std::sin(2 * M_PI * 1234.5 * t) + 1500);
    // Silent for the first third of a second, yet its stem must be as long as the mix and in step
    // with it.
    if (n > kFmSampleRateHz / 3)
        frame[8] = static_cast<int32_t>(std::abs(12000 * std::sin(2 * M_PI * 97 * t)));
    return frame;
}

std::vector<int16_t> samplesOf(const fs::path& path) {
    return testing::parseWav(testing::readFile(path.string())).samples;
}

// The stems beside a mix made as the card makes it: the channels' sum through its capacitor.
TEST(StemWriter, StemsOfTheChannelsThatSoundSumToTheMixWithinTheResamplersRounding) {
    ScratchFolder scratch;
    StemWriter stems((scratch / "stems").string(),
                     {.title = "Gravel Moon", .artist = "Tarn-Vey", .date = ""});
    WavWriter mixWav((scratch / "mix.wav").string());
    // Each sounding channel alone through a capacitor of its own, as a WAV of its own.
    std::vector<std::unique_ptr<WavWriter>> alone;
    // Indexes from 0 of channels 1, 4 and 9; the same numbers name the files read back below.
    for (int c : {0, 3, 8})
        alone.push_back(
            std::make_unique<WavWriter>((scratch / ("alone-" + std::to_string(c) + ".wav")).string()));
    // One capacitor per signal, made outside the loop so that it runs on from block to block
    // instead of starting anew.
    CouplingCapacitor mixCapacitor;
    std::array<CouplingCapacitor, 3> aloneCapacitors{};
    int64_t n = 0;
    for (int block = 0; block < 60; ++block) {
        // Block lengths grow from 1000 to 1000 + 37 x 59 = 3183 samples, so the outcome cannot
        // rest on one fixed length.
        std::vector<FmChannelFrame> frames(1000 + 37 * static_cast<size_t>(block));
        std::vector<int16_t> mix(frames.size());
        std::array<std::vector<int16_t>, 3> each;
        for (size_t i = 0; i < frames.size(); ++i, ++n) {
            frames[i] = frameAt(n);
            int32_t sum = 0;
            for (int32_t s : frames[i]) sum += s;
            mix[i] = static_cast<int16_t>(sum);
            size_t k = 0;
            for (int c : {0, 3, 8})
                each[k++].push_back(static_cast<int16_t>(frames[i][static_cast<size_t>(c)]));
        }
        mixCapacitor.apply(mix.data(), mix.size());
        // The stem writer gets the channels raw, while the WAV writers get samples already passed
        // through a capacitor; for the stems to match, it has to do that step itself.
        stems.onChannelAudio(frames);
        mixWav.onAudio(mix);
        for (size_t k = 0; k < 3; ++k) {
            aloneCapacitors[k].apply(each[k].data(), each[k].size());
            alone[k]->onAudio(each[k]);
        }
    }
    // Must come before the files are read: a stem writer that is not finished leaves none.
    stems.finish(0);
    mixWav.finish(0);
    for (auto& writer : alone) writer->finish(0);

    // Numbered from 1: the indexes left at zero are 1, 2, 4, 5, 6 and 7.
    EXPECT_EQ(stems.silentChannels(), (std::vector<int>{2, 3, 5, 6, 7, 8}));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(scratch / "stems"))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"channel-1.wav", "channel-4.wav", "channel-9.wav"}));

    const std::vector<int16_t> mix = samplesOf(scratch / "mix.wav");
    const std::array<std::vector<int16_t>, 3> stem{samplesOf(scratch / "stems" / "channel-1.wav"),
                                                   samplesOf(scratch / "stems" / "channel-4.wav"),
                                                   samplesOf(scratch / "stems" / "channel-9.wav")};
    ASSERT_GT(mix.size(), 48000u);
    int worst = 0;
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(stem[k].size(), mix.size());
        // Each stem is its channel's sound: off from the channel through a capacitor of its own
        // only by the capacitor's rounding, a step or two, as the resampler carries it.
        const std::vector<int16_t> own = samplesOf(scratch / ("alone-" +
                                                              std::to_string(k == 0   ? 0
                                                                             : k == 1 ? 3
                                                                                      : 8) +
                                                              ".wav"));
        ASSERT_EQ(own.size(), mix.size());
        int apart = 0;
        for (size_t i = 0; i < own.size(); ++i) apart = std::max(apart, std::abs(stem[k][i] - own[i]));
        EXPECT_LE(apart, 3) << k;
    }
    for (size_t i = 0; i < mix.size(); ++i) {
        const int sum = stem[0][i] + stem[1][i] + stem[2][i];
        worst = std::max(worst, std::abs(mix[i] - sum));
    }
    // If three stems and the mix are each rounded by at most half a step, they differ by up to 4 x
    // 0.5 = 2; nine stems give 10 x 0.5 = 5.
    EXPECT_LE(worst, stemSumBound(3));
    EXPECT_EQ(stemSumBound(3), 2);
    EXPECT_EQ(stemSumBound(9), 5);

    const auto info =
        testing::parseWav(testing::readFile((scratch / "stems" / "channel-4.wav").string())).info;
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0], (std::pair<std::string, std::string>{"INAM", "Gravel Moon, channel 4"}));
}

// Dropped unfinished, it leaves no file, and no folder it made; a folder it did not make stays.
TEST(StemWriter, WithoutFinishLeavesNoFileAndNoFolderItMade) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "given");
    for (const char* name : {"made", "given"}) {
        {
            // Leaving the block destroys the writer without finish, after 5000 samples in which
            // channels 1 and 4 already sound, so there is output to clean up.
            StemWriter stems((scratch / name).string());
            std::vector<FmChannelFrame> frames(5000);
            for (size_t i = 0; i < frames.size(); ++i) frames[i] = frameAt(static_cast<int64_t>(i));
            stems.onChannelAudio(frames);
        }
        EXPECT_EQ(fs::exists(scratch / name), std::string(name) == "given") << name;
    }
    EXPECT_TRUE(fs::is_empty(scratch / "given"));
}

TEST(StemWriter, RefusesAFolderThatHoldsAnythingAndAFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "used");
    std::ofstream(scratch / "used" / "notes.txt") << "kept";
    std::ofstream(scratch / "file") << "kept";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"used",
         "the stems folder " + (scratch / "used").string() + " is not empty; choose a new or empty folder"},
        {"file", "cannot write stems into " + (scratch / "file").string() + ": it is not a folder"}};
    for (const auto& [name, message] : refusals) {
        try {
            StemWriter stems((scratch / name).string());
            // Reached only if the constructor accepts the path; without this line a missing
            // refusal would pass unnoticed.
            ADD_FAILURE() << name << " is taken";
        } catch (const OutputError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    EXPECT_EQ(testing::readFile((scratch / "used" / "notes.txt").string()).size(), 4u);
    // One entry, the file the test put there: the refused writer added nothing. A default
    // directory_iterator is the end of the range.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "used"), fs::directory_iterator()), 1);
}

} // namespace
} // namespace gm
