#include "host/recorder/video_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/board/vga.h"
#include "tests/support/media_tools.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;
using namespace testing_media;

// A made-up show fed straight to the recorder: frames at the VGA's exact retrace edges from a
// power-on frame at time 0, one switch from graphics to text (the edge timing restarts there),
// every pixel palette entry 1 in a grey that the script picks per frame, and the FM stream's
// sample count in step with the clock.
struct ShowScript {
    Ticks until = secondsToTicks(0.5);
    Ticks textFrom = -1; // switch to 80 x 50 text at this time
    std::function<int(int64_t frameNumber)> grey = [](int64_t) { return 40; }; // 6-bit DAC level
    std::function<int16_t(int64_t sample)> sound = [](int64_t n) {
        return static_cast<int16_t>(
            std::lround(6000.0 * std::sin(static_cast<double>(n) * 2.0 * M_PI * 440.0 / 49716.0)));
    };
};

struct PlayedShow {
    std::vector<Ticks> frameTimes; // including the power-on frame at 0
    int64_t samples = 0;
};

Ticks edgeTime(VideoMode mode, int64_t k) {
    VgaState vga;
    vga.mode = mode;
    return retraceEdge(vga, k);
}

PlayedShow play(VideoRecorder& recorder, const ShowScript& script) {
    PlayedShow played;
    auto vga = std::make_unique<VgaState>();
    vga->mode = VideoMode::Graphics320x200;
    std::fill_n(vga->graphicsMemory.begin(), kGraphicsBytes, uint8_t{1});
    for (size_t i = 0; i < vga->textMemory.size(); i += 2) {
        vga->textMemory[i] = ' ';
        vga->textMemory[i + 1] = 0x10; // background colour 1
    }
    vga->attributePalette[1] = 1;
    bool switched = false;

    auto show = [&](int64_t number, Ticks time) {
        const auto g = static_cast<uint8_t>(script.grey(number));
        vga->dac[3] = vga->dac[4] = vga->dac[5] = g;
        recorder.onFrame(FrameView{number, time, vga.get()});
        played.frameTimes.push_back(time);
    };
    auto soundUntil = [&](Ticks t) {
        std::vector<int16_t> block;
        for (; played.samples < fmSamplesAt(t); ++played.samples)
            block.push_back(script.sound(played.samples));
        recorder.onAudio(block);
    };

    show(0, 0);
    int64_t number = 0;
    for (int64_t k = 1;; ++k) {
        const Ticks edge = retraceEdge(*vga, k);
        if (!switched && script.textFrom >= 0 && edge > script.textFrom) {
            vga->mode = VideoMode::Text80x50;
            vga->timingOrigin = script.textFrom;
            switched = true;
            k = 0;
            continue;
        }
        if (edge >= script.until) break;
        soundUntil(edge);
        show(++number, edge);
    }
    soundUntil(script.until);
    recorder.finish(script.until);
    return played;
}

class VideoRecorderTest : public ::testing::Test {
  protected:
    // Records the script into a file in the test's folder.
    PlayedShow record(const std::string& name, const ShowScript& script, PixelSize size = {320, 240},
                      int fps = 0) {
        RecordSettings settings;
        settings.path = (dir_ / name).string();
        settings.size = size;
        settings.fps = fps;
        VideoRecorder recorder(settings);
        return play(recorder, script);
    }

    ScratchFolder scratch;
    const fs::path dir_ = scratch.path();
};

double number(const std::string& text) { return std::stod(text); }

struct ContainerCase {
    const char* name;
    const char* audioCodec;
};

TEST_F(VideoRecorderTest, WritesH264AtTheChosenSizeWithTheContainersSound) {
    GM_NEED_MEDIA_TOOLS();
    const ContainerCase cases[] = {{"show.mkv", "flac"}, {"show.mp4", "aac"}};
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowScript script;
        record(c.name, script, {640, 480});
        const fs::path file = dir_ / c.name;
        EXPECT_EQ(probe(file, "-select_streams v", "stream=codec_name,width,height,pix_fmt"),
                  (std::vector<std::string>{"h264", "640", "480", "yuv420p"}));
        EXPECT_EQ(probe(file, "-select_streams a", "stream=codec_name,sample_rate,channels"),
                  (std::vector<std::string>{c.audioCodec, "48000", "1"}));
        const std::vector<std::string> duration = probe(file, "", "format=duration");
        ASSERT_EQ(duration.size(), 1u);
        EXPECT_NEAR(number(duration[0]), ticksToSeconds(script.until), 1.0 / 70);
    }
}

TEST_F(VideoRecorderTest, DefaultSizeIs1440By1080) {
    GM_NEED_MEDIA_TOOLS();
    ShowScript script;
    script.until = secondsToTicks(0.1);
    RecordSettings settings;
    settings.path = (dir_ / "default.mkv").string();
    {
        VideoRecorder recorder(settings);
        play(recorder, script);
    }
    EXPECT_EQ(probe(dir_ / "default.mkv", "-select_streams v", "stream=width,height"),
              (std::vector<std::string>{"1440", "1080"}));
}

// Every shown frame is one video frame at its own virtual time, also across a mode switch
// where the edge timing restarts; the last lasts until the end.
TEST_F(VideoRecorderTest, EveryShownFrameIsStampedWithItsOwnTime) {
    GM_NEED_MEDIA_TOOLS();
    ShowScript script;
    script.textFrom = secondsToTicks(0.2) + 12345;
    for (const char* name : {"frames.mkv", "frames.mp4"}) {
        SCOPED_TRACE(name);
        const PlayedShow played = record(name, script);
        const std::vector<std::string> stamps = probe(dir_ / name, "-select_streams v", "frame=pts_time");
        ASSERT_EQ(stamps.size(), played.frameTimes.size());
        const double resolution = std::string(name).ends_with(".mkv") ? 0.0005 : 0.000006; // ms or 1/90000 s
        for (size_t i = 0; i < stamps.size(); ++i) {
            EXPECT_NEAR(number(stamps[i]), ticksToSeconds(played.frameTimes[i]), resolution) << "frame " << i;
        }
        // The switch shortens one frame period: the first text edge is a full period after it.
        const Ticks textPeriod = edgeTime(VideoMode::Text80x50, 1);
        EXPECT_NE(std::find(played.frameTimes.begin(), played.frameTimes.end(), script.textFrom + textPeriod),
                  played.frameTimes.end());
    }
}

// Decoded luma of the centre of each frame, mapped back to the 6-bit grey it was drawn in.
std::vector<int> decodedGreys(const fs::path& file, int width, int height) {
    const std::vector<uint8_t> planes = decodePlanes(file);
    const size_t frameBytes = static_cast<size_t>(width * height * 3 / 2);
    std::vector<int> greys;
    for (size_t at = 0; at + frameBytes <= planes.size(); at += frameBytes) {
        const int y = planes[at + static_cast<size_t>(width * height / 2 + width / 2)];
        const double rgb = (y - 16) * 255.0 / 219.0;
        greys.push_back(static_cast<int>(std::lround(rgb * 63.0 / 255.0)));
    }
    return greys;
}

// Pictures made from the frames: the show's part scaled by the recorder, a white part beside it.
struct WhiteBeside : FramePictures {
    std::vector<uint8_t> side = std::vector<uint8_t>(size_t(320) * 240 * 3, 255);
    int asked = 0;
    PixelSize size() const override { return {640, 240}; }
    RgbPicture pictureOf(const FrameView& frame) override { return besideShowOf(frame); }
    int showWidth() const override { return 320; }
    RgbPicture besideShowOf(const FrameView&) override {
        ++asked;
        return {.pixels = side.data(), .width = 320, .height = 240, .strideBytes = 320 * 3, .text = false};
    }
};

// With pictures, every frame's show is scaled into the left part as it is without them, and the
// part beside it is the picture's.
TEST_F(VideoRecorderTest, WithPicturesTheShowIsAtTheLeftAndThePictureBesideIt) {
    GM_NEED_MEDIA_TOOLS();
    ShowScript script;
    script.until = secondsToTicks(0.2);
    script.grey = [](int64_t n) { return static_cast<int>(10 + n * 3); };
    WhiteBeside pictures;
    RecordSettings settings;
    settings.path = (dir_ / "beside.mkv").string();
    settings.size = pictures.size();
    settings.quality = 0; // lossless: the planes as made
    settings.pictures = &pictures;
    PlayedShow played;
    {
        VideoRecorder recorder(settings);
        played = play(recorder, script);
    }
    EXPECT_EQ(pictures.asked, static_cast<int>(played.frameTimes.size()));
    record("alone.mkv", script, {320, 240});
    const std::vector<uint8_t> beside = decodePlanes(dir_ / "beside.mkv");
    const std::vector<uint8_t> alone = decodePlanes(dir_ / "alone.mkv");
    const size_t wide = 640 * 240 * 3 / 2, narrow = 320 * 240 * 3 / 2;
    ASSERT_EQ(beside.size() / wide, played.frameTimes.size());
    ASSERT_EQ(alone.size() / narrow, played.frameTimes.size());
    for (size_t f = 0; f < played.frameTimes.size(); ++f) {
        const uint8_t* b = &beside[f * wide];
        const uint8_t* a = &alone[f * narrow];
        EXPECT_EQ(b[120 * 640 + 160], a[120 * 320 + 160]) << "frame " << f;
        EXPECT_EQ(b[120 * 640 + 480], 235) << "frame " << f;            // white: Y
        EXPECT_EQ(b[640 * 240 + 60 * 320 + 240], 128) << "frame " << f; // and no colour
    }
}

TEST_F(VideoRecorderTest, ConstantRateTakesTheFrameShownAtEachOutputMoment) {
    GM_NEED_MEDIA_TOOLS();
    ShowScript script;
    script.until = secondsToTicks(0.8); // 56 frames: each gets its own grey
    script.textFrom = secondsToTicks(0.3) + 777;
    script.grey = [](int64_t n) { return static_cast<int>(n % 64); };
    const PlayedShow played = record("sixty.mkv", script, {320, 240}, 60);

    const std::vector<std::string> stamps = probe(dir_ / "sixty.mkv", "-select_streams v", "frame=pts_time");
    const std::vector<int> greys = decodedGreys(dir_ / "sixty.mkv", 320, 240);
    ASSERT_EQ(stamps.size(), 48u); // 0.8 s at 60 frames a second
    ASSERT_EQ(greys.size(), stamps.size());
    for (size_t k = 0; k < stamps.size(); ++k) {
        EXPECT_NEAR(number(stamps[k]), static_cast<double>(k) / 60.0, 0.0005) << "output frame " << k;
        // The last edge at or before k / 60 s.
        int64_t shown = 0;
        while (shown + 1 < static_cast<int64_t>(played.frameTimes.size()) &&
               played.frameTimes[size_t(shown + 1)] * 60 <= static_cast<Ticks>(k) * kCrystalHz)
            ++shown;
        EXPECT_EQ(greys[k], shown % 64) << "output frame " << k;
    }
}

// A click in the sound and a flash in the picture at the same show time land at the same
// time in the file, to the sample; the sound starts at show time 0 and lasts the whole show.
TEST_F(VideoRecorderTest, SoundAndPictureStayInStep) {
    GM_NEED_MEDIA_TOOLS();
    const ContainerCase cases[] = {{"sync.mkv", "flac"}, {"sync.mp4", "aac"}};
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowScript script;
        script.until = secondsToTicks(1.0);
        constexpr int64_t flashFrame = 50;
        const Ticks flashTime = edgeTime(VideoMode::Graphics320x200, flashFrame);
        const int64_t clickSample = fmSamplesAt(flashTime);
        script.grey = [](int64_t n) { return n >= flashFrame ? 63 : 0; };
        script.sound = [clickSample](int64_t n) {
            return static_cast<int16_t>(n == clickSample ? 30000 : 0);
        };
        record(c.name, script);

        const std::vector<int16_t> sound = decodeSound(dir_ / c.name);
        const int64_t expectedSamples = std::lround(ticksToSeconds(script.until) * kRecordAudioRateHz);
        const bool lossless = std::string(c.audioCodec) == "flac";
        if (lossless) {
            EXPECT_EQ(static_cast<int64_t>(sound.size()), expectedSamples);
        } else {
            EXPECT_NEAR(static_cast<double>(sound.size()), static_cast<double>(expectedSamples), 1024);
        }
        const auto peak = std::max_element(sound.begin(), sound.end(),
                                           [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        const double clickAt = static_cast<double>(peak - sound.begin()) / kRecordAudioRateHz;
        EXPECT_NEAR(clickAt, ticksToSeconds(flashTime), (lossless ? 1.0 : 3.0) / kRecordAudioRateHz);

        const std::vector<std::string> stamps = probe(dir_ / c.name, "-select_streams v", "frame=pts_time");
        const std::vector<int> greys = decodedGreys(dir_ / c.name, 320, 240);
        ASSERT_EQ(greys.size(), stamps.size());
        const auto flash = std::find(greys.begin(), greys.end(), 63);
        ASSERT_NE(flash, greys.end());
        EXPECT_NEAR(number(stamps[size_t(flash - greys.begin())]), clickAt, 0.001);
    }
}

TEST_F(VideoRecorderTest, TwoRunsGiveTheSameDecodedFramesAndSamples) {
    GM_NEED_MEDIA_TOOLS();
    ShowScript script;
    script.textFrom = secondsToTicks(0.25);
    script.grey = [](int64_t n) { return static_cast<int>((n * 7) % 64); };
    for (const char* name : {"a.mkv", "a.mp4"}) {
        SCOPED_TRACE(name);
        const std::string second = std::string("b") + (name + 1);
        record(name, script);
        record(second, script);
        const std::string first = frameChecksums(dir_ / name);
        EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 40);
        EXPECT_EQ(first, frameChecksums(dir_ / second));
    }
}

// Until it is finished the recording is a hidden file beside the target, which stays as it was;
// finished, it takes the target's name and nothing else is left in the folder.
TEST_F(VideoRecorderTest, TheTargetIsReplacedOnlyByAFinishedRecording) {
    GM_NEED_MEDIA_TOOLS();
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "finished" : "left unfinished");
        const ScratchFolder folder;
        const fs::path target = folder.path() / "show.mp4";
        std::ofstream(target) << "the old file";
        {
            RecordSettings settings;
            settings.path = target.string();
            settings.size = {320, 240};
            VideoRecorder recorder(settings);
            size_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++files;
            EXPECT_EQ(files, 2u) << "the target and the recording beside it";
            if (finished) {
                play(recorder, ShowScript{});
            } else {
                auto vga = std::make_unique<VgaState>();
                recorder.onFrame(FrameView{0, 0, vga.get()});
            }
        }
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<fs::path>{target});
        std::ifstream in(target);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (finished) {
            EXPECT_NEAR(number(probe(target, "", "format=duration").at(0)), 0.5, 1.0 / 70);
        } else {
            EXPECT_EQ(text, "the old file");
        }
    }
}

TEST_F(VideoRecorderTest, AnUnwritablePathFailsBeforeTheShowWithAClearMessage) {
    // A folder cannot be made where a file stands; missing folders are made, as for every output.
    std::ofstream(dir_ / "plain file") << "x";
    const fs::path underAFile = dir_ / "plain file" / "show.mkv";
    for (const fs::path& path : {underAFile, dir_ / "folder.mkv"}) {
        fs::create_directories(dir_ / "folder.mkv");
        RecordSettings settings;
        settings.path = path.string();
        try {
            VideoRecorder recorder(settings);
            ADD_FAILURE() << "opened " << path;
        } catch (const OutputError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot write " + path.string()), std::string::npos)
                << e.what();
        }
    }
}

} // namespace
} // namespace gm
